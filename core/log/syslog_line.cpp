// Lines for the device's syslog. Where nothing listens on /dev/log (early
// in a start-up, or a root without the daemon) every line would try a fresh
// socket and connect again: a process asks at most once a second and drops
// the lines in between, as the daemon's absence would.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <paths.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"

namespace {

enum : int { kUnknown, kListening, kAbsent };
std::atomic<int> gDaemon{kUnknown};
// While absent: the second (monotonic) from which the daemon is asked again.
std::atomic<long> gAskAgainAt{0};

long NowSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now.tv_sec;
}

// 0 when a socket of the type connects to the daemon, else the errno.
int Connect(int type)
{
    kivo::UniqueFd fd(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
    if (!fd)
        return errno;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, _PATH_LOG, sizeof addr.sun_path - 1);
    return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
}

bool DaemonListens()
{
    const int state = gDaemon.load(std::memory_order_relaxed);
    if (state == kListening)
        return true;  // the C library reconnects by itself from here on
    const long now = NowSeconds();
    if (state == kAbsent && now < gAskAgainAt.load(std::memory_order_relaxed))
        return false;
    // The C library's own order: a datagram socket, a stream one where the
    // daemon's socket is of that kind.
    int err = Connect(SOCK_DGRAM);
    if (err == EPROTOTYPE)
        err = Connect(SOCK_STREAM);
    if (err == 0) {
        gDaemon.store(kListening, std::memory_order_relaxed);
        return true;
    }
    gAskAgainAt.store(now + 1, std::memory_order_relaxed);
    gDaemon.store(kAbsent, std::memory_order_relaxed);
    return false;
}

}  // namespace

namespace kivo {

void VSyslog(int prio, const char* fmt, va_list ap)
{
    const int err = errno;  // for a %m in the line
    if (!DaemonListens()) {
        errno = err;
        return;
    }
    errno = err;
    ::vsyslog(prio, fmt, ap);
    errno = err;
}

void Syslog(int prio, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VSyslog(prio, fmt, ap);
    va_end(ap);
}

}  // namespace kivo
