/*
 * Asks only for the number of matches; a failed scan gives 0.
 */
#include "kvlib_exec.h"

extern "C" int KVLIBCIsProcRunning(const char *szName)
{
    if (!szName)
        return 0;
    return KVLIBCPs(szName, nullptr, 0) > 0 ? 1 : 0;
}
