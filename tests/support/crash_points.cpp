#include "crash_points.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kivo::test {
namespace crashpoints {

constexpr size_t kTrailBytes = 256 * 1024;

// Shared by the operation's child and every process it forks without an
// exec, so a helper's name changes count on the same clock as its parent's.
struct Board {
    std::atomic<int> seen;
    int killAt;
    pid_t group;
    bool trail;
    std::atomic<size_t> trailUsed;
    char at[512];
    char trailText[kTrailBytes];
};

Board* gBoard = nullptr;  // set in the operation's child only

void Describe(char* out, size_t cb, const char* call, const char* a, const char* b)
{
    std::snprintf(out, cb, b ? "%s %s %s" : "%s %s", call, a ? a : "(null)", b);
}

// Called before every wrapped name change; never returns at the crash point.
void Pass(const char* call, const char* a, const char* b = nullptr)
{
    Board* board = gBoard;
    if (!board)
        return;
    const int n = board->seen.fetch_add(1) + 1;
    if (board->trail) {
        char line[1024];
        Describe(line, sizeof line, call, a, b);
        const size_t len = std::strlen(line) + 1;
        const size_t off = board->trailUsed.fetch_add(len);
        if (off + len < kTrailBytes) {
            std::memcpy(board->trailText + off, line, len);
            board->trailText[off + len - 1] = '\n';
        }
    }
    if (board->killAt > 0 && n == board->killAt) {
        Describe(board->at, sizeof board->at, call, a, b);
        ::kill(-board->group, SIGKILL);
        ::raise(SIGKILL);
        ::_exit(137);
    }
}

bool Armed()
{
    return gBoard != nullptr;
}

// A path relative to a folder descriptor, written out for the trail.
std::string AtPath(int dirfd, const char* path)
{
    if (!path || path[0] == '/' || dirfd == AT_FDCWD)
        return path ? path : "(null)";
    char dir[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
    if (::readlink(link.c_str(), dir, sizeof dir - 1) <= 0)
        std::snprintf(dir, sizeof dir, "<fd %d>", dirfd);
    return std::string(dir) + "/" + path;
}

CrashRun Run(int k, const std::function<int()>& op, std::string* trail)
{
    void* page = ::mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        ADD_FAILURE() << "mmap: " << std::strerror(errno);
        return {};
    }
    auto* board = new (page) Board{};
    board->killAt = k;
    board->trail = trail != nullptr;
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::munmap(page, sizeof(Board));
        return {};
    }
    if (child == 0) {
        ::setpgid(0, 0);
        board->group = ::getpid();
        gBoard = board;
        const int rc = op();
        gBoard = nullptr;
        ::_exit(rc & 0xFF);
    }
    ::setpgid(child, child);
    int st = 0;
    while (::waitpid(child, &st, 0) < 0 && errno == EINTR) {
    }
    // A power cut ends the helpers the operation forked too; an operation
    // that ended leaves what it started in the background to finish, as it
    // would be left.
    if (WIFSIGNALED(st))
        ::kill(-child, SIGKILL);
    CrashRun run;
    run.points = board->seen.load();
    run.killed = k > 0 && run.points >= k && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
    run.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    run.at = board->at;
    if (run.killed)
        run.points = k;
    if (trail)
        trail->assign(board->trailText, std::min(board->trailUsed.load(), kTrailBytes - 1));
    ::munmap(page, sizeof(Board));
    return run;
}

}  // namespace crashpoints

using crashpoints::Run;

CrashRun RunToCrashPoint(int k, const std::function<int()>& op)
{
    return Run(k, op, nullptr);
}

int SweepCrashPoints(const std::function<void()>& prepare, const std::function<int()>& op,
                     const std::function<void(int k, const CrashRun& run)>& check, int limit)
{
    for (int k = 1; k <= limit; ++k) {
        prepare();
        const CrashRun run = RunToCrashPoint(k, op);
        check(k, run);
        if (!run.killed)
            return k - 1;
        if (::testing::Test::HasFatalFailure())
            return k;
    }
    ADD_FAILURE() << "the operation was still being killed after " << limit << " crash points";
    return limit;
}

std::vector<std::string> CrashPointTrail(const std::function<int()>& op)
{
    std::string text;
    Run(0, op, &text);
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    return lines;
}

}  // namespace kivo::test

// The linker sends the calls of every object in a test program here
// (--wrap); __real_ is the C library's own.
using kivo::test::crashpoints::Armed;
using kivo::test::crashpoints::AtPath;
using kivo::test::crashpoints::Pass;

extern "C" {
int __real_rename(const char*, const char*);
int __real_renameat(int, const char*, int, const char*);
int __real_renameat2(int, const char*, int, const char*, unsigned);
int __real_unlink(const char*);
int __real_unlinkat(int, const char*, int);
int __real_rmdir(const char*);
int __real_remove(const char*);

int __wrap_rename(const char* from, const char* to)
{
    if (Armed())
        Pass("rename", from, to);
    return __real_rename(from, to);
}

int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (Armed())
        Pass("rename", AtPath(fromDir, from).c_str(), AtPath(toDir, to).c_str());
    return __real_renameat(fromDir, from, toDir, to);
}

int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (Armed())
        Pass("rename", AtPath(fromDir, from).c_str(), AtPath(toDir, to).c_str());
    return __real_renameat2(fromDir, from, toDir, to, flags);
}

int __wrap_unlink(const char* path)
{
    if (Armed())
        Pass("unlink", path);
    return __real_unlink(path);
}

int __wrap_unlinkat(int dir, const char* path, int flags)
{
    if (Armed())
        Pass((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", AtPath(dir, path).c_str());
    return __real_unlinkat(dir, path, flags);
}

int __wrap_rmdir(const char* path)
{
    if (Armed())
        Pass("rmdir", path);
    return __real_rmdir(path);
}

int __wrap_remove(const char* path)
{
    if (Armed())
        Pass("remove", path);
    return __real_remove(path);
}
}
