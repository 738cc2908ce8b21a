/*
 * Each round forks the work, lets it run for a randomly drawn delay and sends SIGKILL, then
 * decides from marks on a pipe whether the kill struck while the work was running. The verdict
 * goes back into the loop: a hit brings the target nearer, a miss shortens the range of later
 * delays. A caller repeats KillWithin while More holds and finishes with ExpectAllLanded, since
 * More also turns false when the draws run out. Programs the killed work left running are waited
 * for before the round returns, so rounds do not overlap.
 */
#include "kill_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "devroot.h"

namespace kivo::test {
namespace {

// The whole value must be a decimal number: unset, empty or with a tail such as "12x", it yields
// the fallback.
unsigned long FromEnv(const char* name, unsigned long fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const unsigned long n = std::strtoul(v, &end, 10);
    return *end ? fallback : n;
}

std::string MountNamespace(const std::string& pid)
{
    char buf[64];
    const ssize_t n = readlink(("/proc/" + pid + "/ns/mnt").c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// For "42 (a b) S 7 ..." the scan starts after the parenthesis and gives 7. A process that has
// gone, or text that does not parse, gives 0, which matches no real parent.
pid_t ParentOf(const std::string& pid)
{
    const std::string stat = ReadFile("/proc/" + pid + "/stat");
    // The name in parentheses may hold blanks: the fields follow its last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    int ppid = 0;
    char state = 0;
    return std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 ? ppid : 0;
}

// Processes of this device root that are not this program, its parent (the
// first process of its namespace) or its own children.
bool StrangersInThisRoot()
{
    const std::string self = std::to_string(getpid()), parent = std::to_string(getppid()),
                      ns = MountNamespace("self");
    DIR* d = opendir("/proc");
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        const std::string pid = e->d_name;
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            pid == self || pid == parent)
            continue;
        if (MountNamespace(pid) == ns && ParentOf(pid) != getpid()) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

// The generator is seeded from seed_, so seed_ must stay declared before rng_ in the class.
KillLoop::KillLoop(const char* what, unsigned defaultSeed, int defaultKills, std::chrono::microseconds window)
    : what_(what),
      seed_(static_cast<unsigned>(FromEnv("KIVO_KILL_SEED", defaultSeed))),
      kills_(static_cast<int>(FromEnv("KIVO_KILLS", static_cast<unsigned long>(defaultKills)))),
      windowUs_(std::max<long long>(1, window.count())),
      rng_(seed_),
      adopting_(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0)
{
    std::printf("%s: %d kills inside the work, seed %u (KIVO_KILL_SEED=%u replays its moments)\n", what_, kills_,
                seed_, seed_);
    std::fflush(stdout);
}

KillLoop::~KillLoop()
{
    if (adopting_)
        prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The cap stops a loop whose kills keep missing: with 10 kills wanted it gives up after 60 draws.
bool KillLoop::More() const
{
    return landed_ < kills_ && draws_ < 4 * kills_ + 20;
}

std::chrono::microseconds KillLoop::Moment()
{
    return std::chrono::microseconds(std::uniform_int_distribution<long long>(0, windowUs_)(rng_));
}

// Each miss cuts the window to three quarters, so 1000 us becomes 750, then 562; the floor of 1
// keeps the distribution's range valid.
void KillLoop::Count(bool inside)
{
    ++draws_;
    if (inside)
        ++landed_;
    else
        windowUs_ = std::max<long long>(1, windowUs_ * 3 / 4);
}

KillLoop::Result KillLoop::KillWithin(const std::function<int()>& work)
{
    // Close-on-exec: a program the work starts and leaves running must not
    // hold the pipe open past the kill.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << errno;
        Count(false);
        return {false, 0};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // 'b' as the work begins, 'e' once it has ended.
        if (write(fds[1], "b", 1) != 1)
            _exit(120);
        const int rc = work();
        if (write(fds[1], "e", 1) != 1)
            _exit(121);
        _exit(rc);
    }
    close(fds[1]);
    char mark = 0;
    // This read blocks until the child is about to call work, so the delay is measured from there
    // and not from the fork.
    const bool began = pid > 0 && read(fds[0], &mark, 1) == 1 && mark == 'b';
    if (began)
        std::this_thread::sleep_for(Moment());
    if (pid > 0)
        kill(pid, SIGKILL);
    int status = 0;
    if (pid > 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    // Read only after the child is reaped: an 'e' already in the pipe means the work finished
    // before the signal, while end of file means it did not.
    const bool ended = read(fds[0], &mark, 1) == 1;
    close(fds[0]);
    ReapOrphans();
    const bool inside = began && !ended && WIFSIGNALED(status);
    Count(inside);
    return {inside, status};
}

void KillLoop::ReapOrphans()
{
    // As subreaper this process inherits the orphans, so waiting for any child until none remains
    // covers them; it would also reap unrelated children of the test program.
    if (adopting_) {
        int st;
        while (waitpid(-1, &st, 0) > 0 || errno == EINTR) {
        }
        return;
    }
    if (!WaitUntil([] { return !StrangersInThisRoot(); }, std::chrono::minutes(2)))
        ADD_FAILURE() << "a killed child's programs are still running in this device root";
}

void KillLoop::ExpectAllLanded() const
{
    std::printf("%s: %d of %d draws killed inside the work (seed %u)\n", what_, landed_, draws_, seed_);
    EXPECT_EQ(landed_, kills_) << what_ << ": only " << landed_ << " of " << draws_
                               << " kills came while the work ran; seed " << seed_;
}

}  // namespace kivo::test
