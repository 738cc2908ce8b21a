#include <cstring>
#include <syslog.h>

#include "internal.h"

extern "C" int KVLIBCFileCheckDir(const char *szPath)
{
    if (!szPath || szPath[0] != '/' || strlen(szPath) <= 1) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        syslog(LOG_ERR, "%s:%d Parameters error. [0x%04X %s:%d]", __FILE_NAME__, __LINE__,
               KVLIBCErrGet(), KVLIBCErrGetFile(), KVLIBCErrGetLine());
        return 0;
    }
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
