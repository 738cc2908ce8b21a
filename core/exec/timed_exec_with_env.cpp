#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

namespace {

volatile sig_atomic_t g_wakeFd = -1;

void OnChild(int)
{
    int saved = errno;
    char c = 0;
    if (g_wakeFd >= 0 && ::write(g_wakeFd, &c, 1) < 0) {
        // The pipe is full: a wake-up is pending anyway.
    }
    errno = saved;
}

void DrainPipe(int fd)
{
    char buf[4096];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

// Ends the child and everything it started in its session.
void KillGroup(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    ::kill(-pid, SIGKILL);
    // Before its setsid the child is still in our group: reach it by pid.
    ::kill(pid, SIGKILL);
}

// Waits for the child until the deadline: its exit status, or -1 when it
// cannot be waited for; at the deadline its session is ended instead.
int WaitUntil(pid_t pid, int wakeFd, std::chrono::steady_clock::time_point deadline, bool* pTimedOut)
{
    using namespace kivo::core::exec;
    for (;;) {
        // Any wake-up (our child, another child, another signal) ends in a
        // check of our own child: success is reported only once it is reaped.
        int st = 0;
        pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid)
            return ExitStatusOf(st);
        if (r < 0 && errno != EINTR)
            return errno == ECHILD ? 0 : -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            KillGroup(pid);
            WaitExitStatus(pid, 0);
            *pTimedOut = true;
            return -1;
        }
        struct pollfd p = {wakeFd, POLLIN, 0};
        int wait = static_cast<int>(std::min<long long>(left.count() + 1, 3600 * 1000));
        if (::poll(&p, 1, wait) > 0)
            DrainPipe(wakeFd);
    }
}

}  // namespace

extern "C" int KVLIBCTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...)
{
    using namespace kivo::core::exec;

    const char* bad = nullptr;
    if (!(0 < ulSecTimeout))
        bad = "0 < ulSecTimeout";
    else if (!szfProg)
        bad = "((void *)0) != szfProg";
    else if (!*szfProg)
        bad = "0 != *szfProg";
    if (bad) {
        KVLIBCErrInvalidArgument(bad, __FILE_NAME__, __LINE__);
        return -1;
    }

    const char* argv[KVLIB_EXEC_MAX_ARGS + 2] = {szfProg};
    va_list ap;
    va_start(ap, szfProg);
    for (int i = 1; i <= KVLIB_EXEC_MAX_ARGS; ++i) {
        const char* a = va_arg(ap, const char*);
        if (!a)
            break;
        argv[i] = a;
    }
    va_end(ap);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    kivo::UniqueFd rd(fds[0]), wr(fds[1]);

    ChildWaitScope scope;
    g_wakeFd = wr.get();
    kivo::ScopeExit unhook([] { g_wakeFd = -1; });
    if (!scope.Install(OnChild)) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }

    pid_t pid = -1;
    if (StartStandardChild(szfProg, const_cast<char* const*>(argv), &pid) < 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }

    // Very long time-outs are clamped so the deadline cannot overflow.
    const auto limit = std::chrono::seconds(
        std::min<unsigned long>(ulSecTimeout, 10UL * 365 * 24 * 3600));
    bool timedOut = false;
    const int ret = WaitUntil(pid, rd.get(), std::chrono::steady_clock::now() + limit, &timedOut);
    if (timedOut)
        KVLIBC_ERR_SET(ERR_TIMED_OUT);
    else if (ret == -1)
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return ret;
}
