/*
 * Compares the value on a key's first line with an expected one, ignoring case. A failed read
 * gives 0, not the default.
 */
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KVLIBCFileCheckKeyValue(const char *szFile, const char *szKey,
                                       const char *szExpected, int iDefault)
{
    if (!szFile || !szKey || !szExpected) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    // A value of more than 511 bytes makes the lookup fail, so it answers 0 as well.
    char value[512] = "";
    const int r = KVLIBCFileGetKeyValue(szFile, szKey, value, sizeof(value), 0);
    if (r < 0) {
        KIVO_LOG_ERR_STATE(LOG_DEBUG, "KVLIBCFileGetKeyValue(%s) failed", szKey);
        return 0;
    }
    // The key is missing or its value is empty.
    if (r == 0)
        return iDefault;
    return strcasecmp(value, szExpected) == 0 ? 1 : 0;
}
