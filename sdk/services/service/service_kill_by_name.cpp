#include <csignal>
#include <unistd.h>

#include "kivo_service.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

namespace {
// A process that outlives this many rounds of SIGKILL (stuck in the kernel)
// would otherwise keep the caller, and the service lock, forever.
constexpr int kMaxPasses = 20;
constexpr useconds_t kPassPauseUs = 50000;
}  // namespace

extern "C" int KIVOServiceKillByName(const char *szName)
{
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        int pids[256];
        const int n = KVLIBCPs(szName, pids, 256);
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        for (int i = 0; i < n && i < 256; ++i)
            kill(pids[i], SIGKILL);
        usleep(pass == 0 ? 0 : kPassPauseUs);
    }
    KVLIBC_ERR_SET(ERR_KILL_FAILED);
    return -1;
}
