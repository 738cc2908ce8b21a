#include <strings.h>
#include <syslog.h>

#include "internal.h"

extern "C" int KVLIBCFileCheckKeyValue(const char *szFile, const char *szKey,
                                       const char *szExpected, int iDefault)
{
    if (!szFile || !szKey || !szExpected) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    char value[512] = "";
    const int r = KVLIBCFileGetKeyValue(szFile, szKey, value, sizeof(value), 0);
    if (r < 0) {
        syslog(LOG_DEBUG, "%s:%d KVLIBCFileGetKeyValue(%s) failed [0x%04X %s:%d]", __FILE_NAME__,
               __LINE__, szKey, KVLIBCErrGet(), KVLIBCErrGetFile() ? KVLIBCErrGetFile() : "",
               KVLIBCErrGetLine());
        return 0;
    }
    if (r == 0)
        return iDefault;
    return strcasecmp(value, szExpected) == 0 ? 1 : 0;
}
