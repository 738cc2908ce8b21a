#include <atomic>
#include <pthread.h>
#include <unistd.h>

#include "kivo_cxx/this_pid.h"

namespace kivo {
namespace {

std::atomic<pid_t> g_thisPid{0};

void ForgetThisPid()
{
    g_thisPid.store(0, std::memory_order_relaxed);
}

}  // namespace

pid_t ThisPid()
{
    pid_t pid = g_thisPid.load(std::memory_order_relaxed);
    if (pid != 0)
        return pid;
    // Registered before the first answer is kept, so no fork can come between.
    static const bool registered = ::pthread_atfork(nullptr, nullptr, ForgetThisPid) == 0;
    pid = ::getpid();
    if (registered)
        g_thisPid.store(pid, std::memory_order_relaxed);
    return pid;
}

}  // namespace kivo
