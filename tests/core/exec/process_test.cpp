#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kivo_cxx/this_pid.h"

using namespace kivo::test;

namespace {

// Names unique to this run: other test programs share the process list.
std::string Named(const char* base)
{
    return std::string(base) + std::to_string(getpid() % 10000);
}

// Starts a copy of sleep under the given name; the caller reaps it.
pid_t StartNamed(const std::string& path, const char* arg = "30")
{
    if (!FileExists(path)) {
        std::ifstream in("/usr/bin/sleep", std::ios::binary);
        std::string bin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WriteFile(path, bin, 0755);
    }
    pid_t pid = fork();
    if (pid == 0) {
        execl(path.c_str(), path.c_str(), arg, static_cast<char*>(nullptr));
        _exit(127);
    }
    // Until exec is done the child still carries our own name; its program
    // file changes before its arguments can be read.
    WaitUntil([&] {
        const std::string proc = "/proc/" + std::to_string(pid);
        std::string exe(4096, '\0');
        ssize_t n = readlink((proc + "/exe").c_str(), exe.data(), exe.size());
        return n > 0 && exe.substr(0, n) == path && ReadFile(proc + "/cmdline").starts_with(path + '\0');
    });
    return pid;
}

// Starts a script (known by its own name) and waits until it is listed.
pid_t StartScript(const std::string& path, const std::string& body)
{
    InstallFake(path, body);
    pid_t pid = fork();
    if (pid == 0) {
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string name = path.substr(path.rfind('/') + 1);
    WaitUntil([&] { return KVLIBCIsProcAlive(name.c_str()) == 1; });
    return pid;
}

void Reap(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::vector<int> Found(const char* name)
{
    std::vector<int> pids(16, 0);
    int n = KVLIBCPs(name, pids.data(), static_cast<int>(pids.size()));
    if (n < 0)
        return {-1};
    pids.resize(std::min<size_t>(n, pids.size()));
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace

// The id is kept once asked: a child, and its child, must not answer with
// their parent's, or they would take its open lock files for their own.
TEST(ThisPid, EachChildKnowsItsOwn)
{
    ASSERT_EQ(kivo::ThisPid(), getpid());
    const pid_t child = fork();
    if (child == 0) {
        if (kivo::ThisPid() != getpid())
            _exit(1);
        const pid_t grandchild = fork();
        if (grandchild == 0)
            _exit(kivo::ThisPid() == getpid() ? 0 : 1);
        int status = 0;
        _exit(waitpid(grandchild, &status, 0) == grandchild && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                      kivo::ThisPid() == getpid()
                  ? 0
                  : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(kivo::ThisPid(), getpid());
}

TEST(Ps, MatchesProcessNameNotSubstrings)
{
    const std::string sl = Named("kvsl"), slx = sl + "x", xsl = "x" + sl;
    const std::string prefix = sl.substr(0, sl.size() - 1), inner = sl.substr(1);
    pid_t a = StartNamed("/usr/bin/" + sl);
    pid_t b = StartNamed("/usr/bin/" + slx);
    pid_t c = StartNamed("/usr/bin/" + xsl);
    pid_t d = StartNamed("/usr/bin/" + sl, "31");  // same program, other arguments

    std::vector<int> both = {std::min(a, d), std::max(a, d)};
    EXPECT_EQ(Found(sl.c_str()), both);
    EXPECT_EQ(Found(("/usr/bin/" + sl).c_str()), both);  // the command's program as written
    EXPECT_EQ(Found(slx.c_str()), std::vector<int>{b});
    EXPECT_EQ(Found(prefix.c_str()), std::vector<int>{});
    EXPECT_EQ(Found("30"), std::vector<int>{});  // arguments are not names
    EXPECT_EQ(KVLIBCIsProcAlive(xsl.c_str()), 1);
    EXPECT_EQ(KVLIBCIsProcRunning(slx.c_str()), 1);
    EXPECT_EQ(KVLIBCIsProcAlive(prefix.c_str()), 0);
    EXPECT_EQ(KVLIBCIsProcRunning(inner.c_str()), 0);

    // More found than asked for: the count, and only max pids stored.
    int pids[2] = {-7, -7};
    EXPECT_EQ(KVLIBCPs(sl.c_str(), pids, 1), 2);
    EXPECT_TRUE(pids[0] == a || pids[0] == d);
    EXPECT_EQ(pids[1], -7);

    // A process that ended but is not reaped yet no longer runs.
    kill(c, SIGKILL);
    WaitUntil([&] { return KVLIBCIsProcAlive(xsl.c_str()) == 0; });
    EXPECT_EQ(KVLIBCIsProcAlive(xsl.c_str()), 0);
    EXPECT_EQ(waitpid(c, nullptr, WNOHANG), c) << "was expected to be a zombie until now";

    for (pid_t p : {a, b, d})
        Reap(p);
    EXPECT_EQ(KVLIBCIsProcAlive(sl.c_str()), 0);
}

TEST(Ps, LongNamesAndKernelThreads)
{
    // The kernel keeps 15 bytes of a name; a script is known by its own name.
    // The run's tag comes first, where the kernel keeps it.
    const std::string name = Named("kv") + "-a-rather-long-daemon";
    pid_t s = StartScript("/usr/bin/" + name, "sleep 30");
    // The script's child bears its name until it has become sleep.
    WaitUntil([] { return KVLIBCIsProcAlive("sleep") == 1; });
    EXPECT_EQ(Found(name.c_str()), std::vector<int>{s});
    Reap(s);

    if (ReadFile("/proc/2/comm") == "kthreadd\n") {
        EXPECT_EQ(KVLIBCIsProcAlive("[kthreadd]"), 1);
    }
    EXPECT_EQ(KVLIBCIsProcAlive("[kvsl-never]"), 0);
}

TEST(Ps, BadArguments)
{
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCPs(nullptr, nullptr, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KVLIBCPs("x", nullptr, 4), -1);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCIsProcAlive(nullptr), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KVLIBCIsProcRunning(nullptr), 0);
    EXPECT_EQ(KVLIBCKill(nullptr, 0), -1);
}

TEST(Kill, TermThenKillOnlyTheNamed)
{
    const std::string victim = Named("kvkill"), killx = victim + "x", stubborn = Named("kvstub");
    pid_t a = StartNamed("/usr/bin/" + victim);
    pid_t b = StartNamed("/usr/bin/" + victim);
    pid_t keep = StartNamed("/usr/bin/" + killx);
    // Ignores SIGTERM: only the second pass ends it.
    const std::string trapped = "/tmp/" + stubborn + ".trapped";
    RemoveAll(trapped);
    pid_t s = StartScript("/usr/bin/" + stubborn, "trap '' TERM\n: > " + trapped + "\nwhile :; do sleep 1; done");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(trapped); })) << "the script did not set its trap";

    EXPECT_EQ(KVLIBCKill(victim.c_str(), 0), 2);
    int st = 0;
    ASSERT_EQ(waitpid(a, &st, 0), a);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
    ASSERT_EQ(waitpid(b, &st, 0), b);
    EXPECT_EQ(KVLIBCIsProcAlive(killx.c_str()), 1);

    EXPECT_EQ(KVLIBCKill(stubborn.c_str(), 0), 1);
    ASSERT_EQ(waitpid(s, &st, 0), s);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);

    EXPECT_EQ(KVLIBCKill(killx.c_str(), 1), 1);
    ASSERT_EQ(waitpid(keep, &st, 0), keep);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
    EXPECT_EQ(KVLIBCKill(victim.c_str(), 1), 0);
}

TEST(PidFile, WriteReadAndSignal)
{
    const char* f = "/var/run/kv-test.pid";
    WriteFile(f, "");
    ASSERT_EQ(KVLIBCCreatePidFile(f), 0);
    EXPECT_EQ(ReadFile(f), std::to_string(getpid()) + "\n");
    EXPECT_EQ(KVLIBCReadPidFile(f), getpid());
    EXPECT_EQ(KVLIBCIsAliveByPidFile(f), 1);
    EXPECT_EQ(KVLIBCSignalByPidFile(f, 0), 0);

    // A planted link is not written through.
    WriteFile("/var/run/kv-target", "untouched");
    RemoveAll("/var/run/kv-link.pid");
    ASSERT_EQ(symlink("/var/run/kv-target", "/var/run/kv-link.pid"), 0);
    EXPECT_EQ(KVLIBCCreatePidFile("/var/run/kv-link.pid"), -1);
    EXPECT_EQ(ReadFile("/var/run/kv-target"), "untouched");
    EXPECT_EQ(KVLIBCCreatePidFile(nullptr), -1);
    EXPECT_EQ(KVLIBCCreatePidFile("/no/such/dir/x.pid"), -1);
}

TEST(PidFile, UnusableContents)
{
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);

    struct Case {
        const char* content;  // nullptr: no file
        int read;
        int signalCode;
    } cases[] = {
        {nullptr, -1, ERR_OPEN_FAILED},
        {"httpd\n", 0, ERR_OPEN_FAILED},
        {"", 0, ERR_OPEN_FAILED},
        {"0\n", 0, ERR_OPEN_FAILED},
        // Negative pids would signal process groups, -1 every process.
        {"-1\n", -1, ERR_OPEN_FAILED},
        {"4294967295\n", -1, ERR_OPEN_FAILED},
        {nullptr, 0, ERR_KILL_FAILED},  // placeholder for the ended process below
    };
    std::string goneText = std::to_string(gone) + "\n";
    cases[6] = {goneText.c_str(), gone, ERR_KILL_FAILED};
    const char* f = "/var/run/kv-case.pid";
    for (const auto& c : cases) {
        RemoveAll(f);
        if (c.content)
            WriteFile(f, c.content);
        std::string label = c.content ? c.content : "(missing)";
        EXPECT_EQ(KVLIBCReadPidFile(f), c.read) << label;
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KVLIBCSignalByPidFile(f, SIGTERM), -1) << label;
        EXPECT_EQ(KVLIBCErrGet(), c.signalCode) << label;
        EXPECT_EQ(KVLIBCIsAliveByPidFile(f), 0) << label;
    }
    EXPECT_EQ(KVLIBCReadPidFile(nullptr), -1);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCSignalByPidFile(nullptr, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    WriteFile(f, std::to_string(getpid()) + "\n");
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCSignalByPidFile(f, -1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    EXPECT_EQ(KVLIBCIsAliveByPid(getpid()), 1);
    EXPECT_EQ(KVLIBCIsAliveByPid(gone), 0);
    EXPECT_EQ(KVLIBCIsAliveByPid(0), 0);
    EXPECT_EQ(KVLIBCIsAliveByPid(-1), 0);
}

TEST(ModuleIsLoad, DirectoryFileAndBadNames)
{
    ASSERT_EQ(mkdir("/sys/module", 0755) == 0 || errno == EEXIST, true);
    mkdir("/sys/module/kvmod", 0755);
    WriteFile("/sys/module/kvfile", "");
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCModuleIsLoad("kvmod"), 1);
    EXPECT_EQ(KVLIBCModuleIsLoad("kvnotloaded"), 0);
    EXPECT_EQ(KVLIBCErrGet(), 0);
    EXPECT_EQ(KVLIBCModuleIsLoad("kvfile"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_A_DIRECTORY);
    for (const char* bad : {static_cast<const char*>(nullptr), "", "..", ".", "kvmod/../..", "/"}) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KVLIBCModuleIsLoad(bad), -1) << (bad ? bad : "NULL");
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << (bad ? bad : "NULL");
    }
}
