/*
 * Removes a user's line from the rsync secrets file by passing a null replacement for it. A
 * missing file is an error, while a user without a line is not.
 */
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "kivo_cxx/log.h"
#include "kivo_netbkp.h"
#include "kvlib_file.h"

extern "C" int NetBackupDelSecret(const char *szName)
{
    if (!szName)
        return -1;
    struct stat st;
    if (stat(SZF_RSYNCD_SECRETS, &st) != 0) {
        KIVO_LOG_FILE_AND_FN(LOG_ERR, "stat(%s) failed! error_code[%d]=[%m]\n", SZF_RSYNCD_SECRETS,
                             errno);
        return -1;
    }
    // The colon ends the name, so removing "ann" does not match "anna:".
    const std::string match = std::string(szName) + ":";
    if (KVLIBCFileSetLine(SZF_RSYNCD_SECRETS, match.c_str(), nullptr, KVLIBC_FILE_LINE_PREFIX) < 0) {
        KIVO_LOG_FILE_AND_FN(LOG_ERR,
                             "KVLIBCFileSetLine(szFile=[%s], szKey=[%s]) failed (Delete Failed)",
                             SZF_RSYNCD_SECRETS, match.c_str());
        return -1;
    }
    return 0;
}
