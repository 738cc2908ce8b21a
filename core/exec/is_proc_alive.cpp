/*
 * Tells whether a process of that name is listed; a failed scan also gives 0.
 */
#include "kvlib_error.h"
#include "kvlib_exec.h"

extern "C" int KVLIBCIsProcAlive(const char *szName)
{
    if (!szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    int pids[256];
    return KVLIBCPs(szName, pids, 256) > 0 ? 1 : 0;
}
