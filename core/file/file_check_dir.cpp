/*
 * Answers 1 for an absolute path, other than "/" itself, that leads to a directory, links
 * followed.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KVLIBCFileCheckDir(const char *szPath)
{
    if (!szPath || szPath[0] != '/' || strlen(szPath) <= 1) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG_ERR_STATE(LOG_ERR, "Parameters error.");
        return 0;
    }
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
