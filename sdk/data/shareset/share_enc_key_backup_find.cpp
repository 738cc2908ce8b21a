/*
 * Finds the key backup of a share by walking a folder for an entry named after it, ignoring case,
 * up to the first '@'. It returns 1 with the full path in szOut, 0 when nothing matches and -1 on
 * failure. With several matches, the one readdir gives first wins.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>

#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"
#include "share_enc_internal.h"

extern "C" int ShareEncKeyBackupFind(const char *szDir, const char *szShare, char *szOut, int cbOut)
{
    if (!szDir || !szShare || !szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    DIR *d = opendir(szDir);
    if (!d) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        KIVO_LOG(LOG_ERR, "can't open dir [%s]" KIVO_ERR_STATE_FMT, szDir, KIVO_ERR_STATE_ARGS);
        return -1;
    }
    int found = 0;
    while (const dirent *e = readdir(d)) {
        const char *at = std::strchr(e->d_name, '@');
        if (!at)
            continue;
        const std::string prefix(e->d_name, std::min<size_t>(at - e->d_name, 256));
        if (KVLIBCUnicodeUTF8StrCaseCmp(prefix.c_str(), szShare) != 0)
            continue;
        // snprintf returns the length it needed without the terminator, so a result equal to cbOut
        // is already a cut path.
        if (std::snprintf(szOut, cbOut, "%s/%s", szDir, e->d_name) >= cbOut) {
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            found = -1;
        } else {
            found = 1;
        }
        break;
    }
    closedir(d);
    return found;
}
