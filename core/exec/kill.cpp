/*
 * Signals the processes of a given name, with SIGTERM first unless forced, then sends SIGKILL to
 * those a second scan still finds. The result is the match count of the first scan.
 */
#include <algorithm>
#include <csignal>
#include <unistd.h>

#include "kvlib_error.h"
#include "kvlib_exec.h"

namespace {
constexpr int kMaxPids = 256;

void SignalAll(const int* pids, int count, int sig)
{
    // The count may exceed the array: with 300 matches only 256 pids were stored.
    for (int i = 0; i < std::min(count, kMaxPids); ++i)
        if (pids[i] > 0)
            ::kill(pids[i], sig);
}
}  // namespace

extern "C" int KVLIBCKill(const char *szName, int bForce)
{
    if (!szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int pids[kMaxPids];
    int first = KVLIBCPs(szName, pids, kMaxPids);
    if (first < 0)
        return -1;
    SignalAll(pids, first, bForce ? SIGKILL : SIGTERM);
    if (!bForce)
        ::usleep(100 * 1000);
    int left = KVLIBCPs(szName, pids, kMaxPids);
    if (left > 0)
        SignalAll(pids, left, SIGKILL);
    return first;
}
