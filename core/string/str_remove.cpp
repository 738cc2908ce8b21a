/*
 * Cuts out the first match of szFind by replacing it with an empty string.
 */
#include "kvlib_string.h"

extern "C" int KVLIBCStrRemove(char *szSrc, const char *szFind, char *szDst, int cb)
{
    return KVLIBCStrReplace(szSrc, szFind, "", szDst, cb);
}
