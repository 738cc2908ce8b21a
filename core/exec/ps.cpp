/*
 * Lists the pids of the processes with a given name. The result is the full match count, even
 * above max, so callers must clamp it before reading pPids.
 */
#include <new>
#include <vector>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

extern "C" int KVLIBCPs(const char *szName, int *pPids, int max)
{
    if (!szName || (max > 0 && !pPids)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::vector<pid_t> pids;
    try {
        if (!kivo::core::exec::FindProcesses(szName, pids)) {
            KVLIBC_ERR_SET(ERR_READ_FAILED);
            return -1;
        }
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The cast keeps the comparison signed, so a negative max copies nothing.
    for (size_t i = 0; i < pids.size() && static_cast<long>(i) < max; ++i)
        pPids[i] = pids[i];
    return static_cast<int>(pids.size());
}
