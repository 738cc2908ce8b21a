/*
 * Edits a file by a single line: it deletes, replaces or appends, depending on whether a new line
 * is given and whether the key is found. The lookup comes first because replacing and appending
 * are different library calls. Failures are logged under the caller's name but with the line
 * number of this file, which tells the failed step.
 */
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "line_update.h"

namespace kivo::services {

int UpdateFirstLine(const char *szFile, const char *szKey, const char *szLine, const char *szWhat,
                    const char *szCaller)
{
    if (!szLine) {
        // A result of 0 is accepted here, so deleting an absent line succeeds; the add and set
        // calls below need a result above 0.
        if (KVLIBCFileSetLine(szFile, szKey, nullptr, 0) < 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", szCaller, __LINE__,
                          "Failed to remove line in %s (0x%x)", szWhat, KVLIBCErrGet());
            return -1;
        }
        return 0;
    }
    // Only whether a line holds the key matters; the buffer is the device's.
    char found[128];
    const int got = KVLIBCFileGetLine(szFile, szKey, found, sizeof found, 0);
    if (got < 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", szCaller, __LINE__, "Failed to get line in %s (0x%x)",
                      szWhat, KVLIBCErrGet());
        return -1;
    }
    if (got == 0) {
        if (KVLIBCFileAddLine(szFile, nullptr, szLine, KVLIBC_FILE_LINE_AFTER) <= 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", szCaller, __LINE__,
                          "Failed to add line in %s (0x%x)", szWhat, KVLIBCErrGet());
            return -1;
        }
    } else if (KVLIBCFileSetLine(szFile, szKey, szLine, 0) <= 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", szCaller, __LINE__, "Failed to set line in %s (0x%x)",
                      szWhat, KVLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace kivo::services
