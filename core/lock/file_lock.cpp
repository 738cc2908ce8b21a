#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"

namespace {

constexpr long long kAttemptGapNs = 50LL * 1000 * 1000;

FILE* OpenLockFile(const KVLIBFILELOCK* e)
{
    if (FILE* fp = kivo::core::lock::TakeIdle(e))
        return fp;
    FILE* fp = kivo::core::lock::OpenInFolder(std::strrchr(e->szPath, '/') + 1);
    if (fp)
        kivo::core::lock::NoteOpened(e, fp);
    return fp;
}

// The lock files one call has opened and not taken, kept open across its
// attempts: the waiter sleeps in the lock of one of them between attempts.
class KeptFiles {
public:
    KeptFiles() = default;
    KeptFiles(const KeptFiles&) = delete;
    KeptFiles& operator=(const KeptFiles&) = delete;
    ~KeptFiles()
    {
        for (FILE* f : files_)
            if (f)
                std::fclose(f);
    }
    FILE* Peek(size_t i) const { return files_[i]; }
    FILE* Take(size_t i, const KVLIBFILELOCK* e)
    {
        FILE* f = files_[i];
        files_[i] = nullptr;
        return f ? f : OpenLockFile(e);
    }
    void Give(size_t i, FILE* f) { files_[i] = f; }

private:
    std::array<FILE*, KVLIB_LOCK_TABLE_SIZE> files_{};
};

enum class Attempt { kHeld, kBusy, kRefused };

// Gives back what one attempt took: references held before are counted
// down; files it opened are unlocked and, when kept, kept open.
void ReleaseAttempt(unsigned bits, unsigned opened, KeptFiles* kept)
{
    KVLIBFILELOCK* const table = kivo::core::lock::Table();
    for (KVLIBFILELOCK* e = table; e->bit; ++e) {
        if (!(e->bit & bits))
            continue;
        if (!kept || !(e->bit & opened)) {
            KVLIBCFileUnlock(e->bit);
            continue;
        }
        ::flock(fileno(e->fp), LOCK_UN);
        kept->Give(static_cast<size_t>(e - table), e->fp);
        e->fp = nullptr;
        e->refCount = 0;
        e->mode = 0;
    }
}

// One walk of the table. Keeps nothing it took when not everything was taken;
// *pBusy names the entry another process held (-1: none, or none opened).
Attempt TryOnce(unsigned wanted, int mode, KeptFiles* kept, int* pBusy)
{
    *pBusy = -1;
    KVLIBFILELOCK* const table = kivo::core::lock::Table();
    unsigned acquired = 0, touched = 0, opened = 0;
    for (KVLIBFILELOCK* e = table; e->bit; ++e) {
        if (!(e->bit & wanted))
            continue;
        if (e->fp) {
            ++e->refCount;
            acquired |= e->bit;
            touched |= e->bit;
            // Upgrading our own shared hold could deadlock against another
            // process doing the same; refuse it outright.
            if (e->mode == KVLIB_LOCK_SH && mode == KVLIB_LOCK_EX) {
                ReleaseAttempt(touched, opened, kept);
                return Attempt::kRefused;
            }
            continue;
        }
        e->fp = kept ? kept->Take(static_cast<size_t>(e - table), e) : OpenLockFile(e);
        if (!e->fp)
            continue;
        e->refCount = 1;
        touched |= e->bit;
        opened |= e->bit;
        if (::flock(fileno(e->fp), mode) != 0) {
            *pBusy = static_cast<int>(e - table);
            ReleaseAttempt(touched, opened, kept);
            return Attempt::kBusy;
        }
        e->mode = mode;
        acquired |= e->bit;
    }
    if (acquired == wanted)
        return Attempt::kHeld;
    ReleaseAttempt(acquired, opened, kept);
    return Attempt::kBusy;
}

long long NowNs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void NoOp(int) {}

// Interrupts a blocking flock once a deadline has passed, by a signal of
// its own to this thread, so that the waiter sleeps on the lock itself and
// the kernel wakes it at the release. It fires again every few milliseconds
// after the deadline: a signal that came just before the flock began cannot
// leave it blocked. Not usable when the program handles that signal itself.
class Deadline {
public:
    explicit Deadline(long long atNs) : at_(atNs), sig_(SIGRTMIN)
    {
        if (::sigaction(sig_, nullptr, &old_) != 0 || (old_.sa_flags & SA_SIGINFO) ||
            old_.sa_handler != SIG_DFL)
            return;  // someone else's signal
        struct sigaction act {};
        act.sa_handler = NoOp;  // no SA_RESTART: the flock returns EINTR
        sigemptyset(&act.sa_mask);
        if (::sigaction(sig_, &act, nullptr) != 0)
            return;
        installed_ = true;
        struct sigevent ev {};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = sig_;
        ev._sigev_un._tid = static_cast<pid_t>(::gettid());
        if (::timer_create(CLOCK_MONOTONIC, &ev, &timer_) != 0)
            return;
        timed_ = true;
        const long long left = std::max(at_ - NowNs(), 1LL);
        struct itimerspec when {};
        when.it_value = {static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
        when.it_interval = {0, 5 * 1000 * 1000};
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, sig_);
        ready_ = ::sigprocmask(SIG_UNBLOCK, &unblock, &mask_) == 0 &&
                 ::timer_settime(timer_, 0, &when, nullptr) == 0;
        masked_ = true;
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline()
    {
        if (timed_)
            ::timer_delete(timer_);
        if (masked_) {
            // A signal already on its way is taken here, by our handler.
            sigset_t own;
            sigemptyset(&own);
            sigaddset(&own, sig_);
            const struct timespec none = {0, 0};
            while (::sigtimedwait(&own, nullptr, &none) > 0) {
            }
            ::sigprocmask(SIG_SETMASK, &mask_, nullptr);
        }
        if (installed_)
            ::sigaction(sig_, &old_, nullptr);
    }

    bool ready() const { return ready_; }

    // Blocks on the lock of fd until it is had (true) or the deadline passed.
    bool Flock(int fd, int op) const
    {
        for (;;) {
            if (::flock(fd, op) == 0)
                return true;
            if (errno != EINTR || NowNs() >= at_)
                return false;
        }
    }

private:
    long long at_;
    int sig_;
    struct sigaction old_ {};
    sigset_t mask_ {};
    timer_t timer_ {};
    bool installed_ = false, timed_ = false, masked_ = false, ready_ = false;
};

}  // namespace

extern "C" int KVLIBCFileLock(unsigned int flags, int timeoutSec)
{
    // A blocking mode is taken as its non-blocking twin: the time-out waits.
    const int mode = static_cast<int>(flags & KVLIB_LOCK_MODE_MASK) | LOCK_NB;
    const unsigned wanted = flags & kivo::core::lock::kAllBits;
    if (mode != KVLIB_LOCK_SH && mode != KVLIB_LOCK_EX) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (timeoutSec < 0) {
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    }
    // The lock files are root's alone, so no other user can hold root's
    // writers out. Another user's reader reads without them (every file they
    // guard is replaced whole by a rename); its writer is refused at once.
    if (::geteuid() != 0) {
        if (mode == KVLIB_LOCK_SH)
            return 0;
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    }
    // Idle files are looked at one by one as they are taken; one that has
    // gone sends its open to the folder, which is looked at then.
    if (!kivo::core::lock::IdleCovers(wanted) && kivo::core::lock::EnsureFolder() != 0)
        return -1;
    const long long start = NowNs();
    KeptFiles kept;
    int busy = -1;
    switch (TryOnce(wanted, mode, &kept, &busy)) {
    case Attempt::kHeld:
        return 0;
    case Attempt::kRefused:
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    case Attempt::kBusy:
        break;
    }
    // The time-out of the attempts 50 ms apart (the last one at its end).
    // Between attempts the waiter sleeps in the lock it found held, holding
    // none of the others, so that it takes it as soon as it is released and
    // never sleeps past a release; then it walks the table again.
    const long long end = start + static_cast<long long>(timeoutSec) * 1000000000LL;
    if (timeoutSec > 0) {
        const Deadline deadline(end);
        for (;;) {
            FILE* f = busy >= 0 ? kept.Peek(static_cast<size_t>(busy)) : nullptr;
            if (f && deadline.ready()) {
                if (!deadline.Flock(fileno(f), mode & ~LOCK_NB))
                    break;
            } else {
                // No lock to sleep in: the next attempt 50 ms on.
                const long long now = NowNs();
                const long long wait = std::min(kAttemptGapNs - (now - start) % kAttemptGapNs, end - now);
                if (wait <= 0)
                    break;
                struct timespec pause = {0, static_cast<long>(wait)};
                while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
                }
            }
            const Attempt a = TryOnce(wanted, mode, &kept, &busy);
            if (a == Attempt::kHeld)
                return 0;
            if (a == Attempt::kRefused || NowNs() >= end)
                break;
        }
    }
    KVLIBC_ERR_SET(ERR_LOCK_BUSY);
    return -1;
}
