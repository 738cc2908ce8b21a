/*
 * Runs small fake programs through the library's exec, fork and shell calls and checks what comes
 * back and what the started program saw. InstallProbe writes a script that records its
 * surroundings in /tmp/probe files, and Probe reads them once the call has returned. Because
 * signal handlers, environment, working directory and children belong to the whole test process,
 * cases put them back or reap them before they end. Checks that would spoil the process itself run
 * in a forked child, which reports through its exit status.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_lock.h"

using namespace kivo::test;
using Clock = std::chrono::steady_clock;

namespace {

// A fake that records what its process saw: arguments one per line in [],
// environment as given at exec, working directory, session and stdin.
void InstallProbe(const std::string& path, const std::string& tail = "exit 0")
{
    // The output name comes from $0, so each probe has its own set of files. The argument file is
    // emptied first, so a run without arguments leaves it empty instead of keeping the lines of an
    // earlier run. The sixth field of /proc/PID/stat is the session id, hence the five skipped
    // ones. The tail runs last and decides the exit status.
    InstallFake(path, "out=/tmp/probe.$(basename \"$0\")\n"
                      ": > $out.args\n"
                      "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> $out.args; done\n"
                      "tr '\\0' '\\n' < /proc/$$/environ > $out.env\n"
                      "pwd > $out.cwd\n"
                      "read -r _ _ _ _ _ sid _ < /proc/$$/stat\n"
                      "echo $$ $sid > $out.sid\n"
                      "echo \"$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\" > $out.stdio\n"
                      "ls -l /proc/$$/fd > $out.fds\n" +
                          tail);
}

std::string Probe(const std::string& name, const std::string& what)
{
    // For example, Probe("kv-args", "args") reads /tmp/probe.kv-args.args.
    return ReadFile("/tmp/probe." + name + "." + what);
}

double SecondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

TEST(Exec, ExitStatusSignalAndMissingProgram)
{
    InstallFake("/usr/bin/kv-exit3", "exit 3");
    InstallFake("/usr/bin/kv-selfkill", "kill -9 $$");
    EXPECT_EQ(KVLIBCExec("/usr/bin/kv-exit3", nullptr, nullptr, nullptr, nullptr), 3);
    // Zeroed so that the code read below must come from the killed program's run.
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCExec("/usr/bin/kv-selfkill", nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SYSTEM_CALL);
    // The checks below need a failed program start to be visible to the caller; where it is not,
    // only they are skipped, as the ones above have already run.
    if (!SpawnReportsExecFailure())
        GTEST_SKIP() << kSpawnCannotReport;
    // The child cannot start the program: a normal exit status of 255.
    EXPECT_EQ(KVLIBCExec("/usr/bin/kv-no-such-program", "x", nullptr, nullptr, nullptr), 255);
    // Not looked up in PATH.
    EXPECT_EQ(KVLIBCExec("kv-exit3", nullptr, nullptr, nullptr, nullptr), 255);
}

TEST(Exec, ArgumentsEndAtFirstNull)
{
    InstallProbe("/usr/bin/kv-args");
    ASSERT_EQ(KVLIBCExec("/usr/bin/kv-args", nullptr, "ignored", nullptr, nullptr), 0);
    EXPECT_EQ(Probe("kv-args", "args"), "");
    ASSERT_EQ(KVLIBCExec("/usr/bin/kv-args", "a", "b c", nullptr, "ignored"), 0);
    EXPECT_EQ(Probe("kv-args", "args"), "[a]\n[b c]\n");
    // $HOME and * must arrive as written, which shows that no shell expands them on the way.
    ASSERT_EQ(KVLIBCExec("/usr/bin/kv-args", "1", "$HOME", "*", "4"), 0);
    EXPECT_EQ(Probe("kv-args", "args"), "[1]\n[$HOME]\n[*]\n[4]\n");
}

TEST(Exec, ChildIsDetachedWithOnlyPath)
{
    InstallProbe("/usr/bin/kv-env");
    // Set only to show that it does not reach the child.
    setenv("KV_SECRET_VAR", "should-not-pass", 1);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    WriteFile("/tmp/kv-cwd/keep", "");
    // Moves away from the root directory, so that the / found below cannot simply be inherited.
    ASSERT_EQ(chdir("/tmp/kv-cwd"), 0);
    int ret = KVLIBCExec("/usr/bin/kv-env", nullptr, nullptr, nullptr, nullptr);
    // Directory and variable are put back before ret is checked, since a failing ASSERT leaves the
    // test at once and later tests would inherit them.
    ASSERT_EQ(chdir(cwd), 0);
    unsetenv("KV_SECRET_VAR");
    ASSERT_EQ(ret, 0);

    // Compares the whole environment, so one extra variable fails the test.
    EXPECT_EQ(Probe("kv-env", "env"), std::string("PATH=") + getenv("PATH") + "\n");
    EXPECT_EQ(Probe("kv-env", "cwd"), "/\n");
    EXPECT_EQ(Probe("kv-env", "stdio"), "/dev/null\n/dev/null\n/dev/null\n");
    // setsid: the child leads its own session.
    std::string sid = Probe("kv-env", "sid");
    std::string self = sid.substr(0, sid.find(' '));
    // The probe wrote its pid and its session id; for a session leader they are equal, as in "412
    // 412".
    EXPECT_EQ(sid, self + " " + self + "\n");
}

TEST(Exec, ChildDoesNotKeepCallersLocks)
{
    // The child leaves a grandchild running that would keep any inherited
    // lock descriptor, and so the lock, alive.
    InstallProbe("/usr/bin/kv-daemonize", "sleep 30 &\necho $! > /tmp/kv-daemon.pid");
    // Taken before the exec, so the lock's descriptor is open when the child is made.
    ASSERT_EQ(KVLIBCFileLock(KVLIB_LOCK_INFO_EX, 0), 0);
    ASSERT_EQ(KVLIBCExec("/usr/bin/kv-daemonize", nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(KVLIBCFileUnlock(KVLIB_LOCK_KIVOINFO), 0);
    EXPECT_EQ(Probe("kv-daemonize", "fds").find("/tmp/lock"), std::string::npos);

    // Another process asks for the lock, because what counts is whether it is free to others. It
    // leaves by _exit so that the copy does not go on running tests.
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0)
        _exit(KVLIBCFileLock(KVLIB_LOCK_INFO_EX, 0) == 0 ? 0 : 1);
    int st = 0;
    ASSERT_EQ(waitpid(other, &st, 0), other);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "lock still held by the daemon";
    // The daemon must still be running at this point, or the free lock would prove nothing.
    int daemon = KVLIBCReadPidFile("/tmp/kv-daemon.pid");
    ASSERT_GT(daemon, 0);
    EXPECT_EQ(KVLIBCIsAliveByPid(daemon), 1);
    kill(daemon, SIGKILL);
}

TEST(Exec, WaitsEvenWhenCallerAsksNotToWaitForChildren)
{
    InstallFake("/usr/bin/kv-exit3", "exit 3");
    struct sigaction act {}, old {}, after {};
    act.sa_handler = SIG_DFL;
    // Under this flag the kernel throws exit statuses away and waitpid fails with ECHILD, so a
    // plain wait could not deliver the 3 expected from each call below.
    act.sa_flags = SA_NOCLDWAIT;
    sigemptyset(&act.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &act, &old), 0);
    EXPECT_EQ(KVLIBCExec("/usr/bin/kv-exit3", nullptr, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(KVLIBCTimedExecWithEnv(5, "/usr/bin/kv-exit3", nullptr), 3);
    char* argv[] = {const_cast<char*>("kv-exit3"), nullptr};
    EXPECT_EQ(KVLIBCExecv("/usr/bin/kv-exit3", argv, 1), 3);
    // Reads the flags before the old action goes back, to see what the calls left behind.
    sigaction(SIGCHLD, nullptr, &after);
    EXPECT_TRUE(after.sa_flags & SA_NOCLDWAIT) << "flag not restored";
    sigaction(SIGCHLD, &old, nullptr);
}

TEST(Execv, StatusNoWaitAndExecFailure)
{
    InstallProbe("/usr/bin/kv-execv", "exit 4");
    setenv("KV_KEPT_VAR", "kept", 1);
    // The first entry is the program's name for itself, not an argument, so the probe lists only x
    // y.
    char* argv[] = {const_cast<char*>("named-zero"), const_cast<char*>("x y"), nullptr};
    EXPECT_EQ(KVLIBCExecv("/usr/bin/kv-execv", argv, 1), 4);
    unsetenv("KV_KEPT_VAR");
    EXPECT_EQ(Probe("kv-execv", "args"), "[x y]\n");
    // Unlike KVLIBCExec, this call passes the caller's environment on.
    EXPECT_NE(Probe("kv-execv", "env").find("KV_KEPT_VAR=kept\n"), std::string::npos);
    EXPECT_EQ(Probe("kv-execv", "stdio"), "/dev/null\n/dev/null\n/dev/null\n");

    // A program that cannot be started is not an exit status.
    EXPECT_EQ(KVLIBCExecv("/usr/bin/kv-no-such-program", argv, 1), -1);

    InstallFake("/usr/bin/kv-slow", "sleep 5; echo done > /tmp/kv-slow.out");
    RemoveAll("/tmp/kv-slow.out");
    auto t0 = Clock::now();
    EXPECT_EQ(KVLIBCExecv("/usr/bin/kv-slow", argv, 0), 0);
    // The script sleeps five seconds before writing, so an earlier return and a missing file
    // together show that nobody waited.
    EXPECT_LT(SecondsSince(t0), 5.0);
    EXPECT_FALSE(FileExists("/tmp/kv-slow.out"));
    // The file is there before its line is.
    EXPECT_TRUE(WaitUntil([] { return FileExists("/tmp/kv-slow.out") && ReadFile("/tmp/kv-slow.out") == "done\n"; }));
    // Reaps what the no-wait call left to us. The fork test that follows expects to have no
    // children at all, so a leftover would break it.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
}

TEST(Fork, CloseIOAndNoWaitChild)
{
    pid_t pid = KVLIBCForkCloseIO();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char buf[64] = {};
        // readlink adds no NUL; the zeroed buffer and the spared last byte provide it.
        ssize_t n = readlink("/proc/self/fd/1", buf, sizeof buf - 1);
        _exit(n > 0 && std::string(buf) == "/dev/null" ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);

    RemoveAll("/tmp/kv-grandchild");
    const pid_t me = getpid();
    int r = KVLIBCForkNoWaitChild();
    // The call returns twice: 0 in the grandchild and 1 in the caller.
    if (r == 0) {
        // The grandchild: not ours to wait for, output on /dev/null.
        char buf[64] = {};
        readlink("/proc/self/fd/1", buf, sizeof buf - 1);
        std::string facts = std::string(getppid() == me ? "child-of-caller" : "detached") + " " + buf;
        WriteFile("/tmp/kv-grandchild", facts);
        // Without this the grandchild would carry on with the remaining tests.
        _exit(0);
    }
    EXPECT_EQ(r, 1);
    // The middle child is gone already, so nothing of ours is left to reap.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    // The grandchild cannot be waited for, so its file is the only sign that it got this far.
    WaitUntil([] { return !ReadFile("/tmp/kv-grandchild").empty(); });
    EXPECT_EQ(ReadFile("/tmp/kv-grandchild"), "detached /dev/null");
}

TEST(TimedExec, StatusEnvironmentAndArguments)
{
    InstallProbe("/usr/bin/kv-timed", "exit 7");
    setenv("KV_PLUGIN_ARG", "value with spaces", 1);
    EXPECT_EQ(KVLIBCTimedExecWithEnv(5, "/usr/bin/kv-timed", "a", "b", nullptr), 7);
    unsetenv("KV_PLUGIN_ARG");
    EXPECT_EQ(Probe("kv-timed", "args"), "[a]\n[b]\n");
    EXPECT_NE(Probe("kv-timed", "env").find("KV_PLUGIN_ARG=value with spaces\n"), std::string::npos);
    EXPECT_EQ(Probe("kv-timed", "cwd"), "/\n");
    EXPECT_EQ(Probe("kv-timed", "stdio"), "/dev/null\n/dev/null\n/dev/null\n");

    // 31 arguments: the last is not passed.
    InstallFake("/usr/bin/kv-argc", "echo $# \"$30\" > /tmp/kv-argc.out");
    // The pointers refer to the strings in s, which must outlive the call. Of the 31 passed, the
    // script counts 30.
    const char* a[31];
    std::string s[31];
    for (int i = 0; i < 31; ++i) {
        s[i] = "a" + std::to_string(i + 1);
        a[i] = s[i].c_str();
    }
    ASSERT_EQ(KVLIBCTimedExecWithEnv(5, "/usr/bin/kv-argc", a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                     a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15],
                                     a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23], a[24],
                                     a[25], a[26], a[27], a[28], a[29], a[30], nullptr),
              0);
    EXPECT_EQ(ReadFile("/tmp/kv-argc.out"), "30 a30\n");
}

// The program starts with the signal state a copy of the caller gives it:
// the caller's blocked and ignored signals, its handled ones at default. cp
// of /proc/self/status shows its own (a shell would clear the mask).
TEST(TimedExec, ProgramGetsTheCallersSignalState)
{
    // Sets up three different states: SIGUSR1 ignored, SIGHUP handled and SIGUSR2 blocked.
    struct sigaction ign {}, handled {}, oldUsr1 {}, oldHup {};
    ign.sa_handler = SIG_IGN;
    handled.sa_handler = [](int) {};
    sigaction(SIGUSR1, &ign, &oldUsr1);
    sigaction(SIGHUP, &handled, &oldHup);
    sigset_t usr2, old;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    sigprocmask(SIG_BLOCK, &usr2, &old);

    const int timed = KVLIBCTimedExecWithEnv(5, "/bin/cp", "/proc/self/status", "/tmp/kv-sigs.timed", nullptr);
    // The reference: a plain fork and exec from the same state, whose signal lines the timed run
    // must match.
    const pid_t copy = fork();
    if (copy == 0) {
        execl("/bin/cp", "/bin/cp", "/proc/self/status", "/tmp/kv-sigs.copy", nullptr);
        _exit(127);
    }
    int st = 0;
    waitpid(copy, &st, 0);

    // Everything is restored before the first ASSERT, which could otherwise leave SIGUSR2 blocked
    // for later tests.
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGUSR1, &oldUsr1, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
    ASSERT_EQ(timed, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    // Cuts out the three signal lines, each with its newline. An absent label is spelled out as
    // missing, so it shows in the failure text.
    auto sigLines = [](const std::string& status) {
        std::string out;
        for (const char* f : {"SigBlk:", "SigIgn:", "SigCgt:"}) {
            const size_t at = status.find(f);
            out += at == std::string::npos ? std::string(f) + " missing\n"
                                           : status.substr(at, status.find('\n', at) + 1 - at);
        }
        return out;
    };
    const std::string seen = sigLines(ReadFile("/tmp/kv-sigs.timed"));
    // Signal n is bit n - 1 of the mask. SIGUSR2 is 12 on common Linux platforms, giving 1 << 11 =
    // 0x800, and the full-width match means nothing else may be blocked.
    EXPECT_NE(seen.find("SigBlk:\t0000000000000800"), std::string::npos) << seen;
    EXPECT_EQ(seen, sigLines(ReadFile("/tmp/kv-sigs.copy")));
}

TEST(TimedExec, FailuresAndBadArguments)
{
    InstallFake("/usr/bin/kv-selfkill", "kill -9 $$");
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCTimedExecWithEnv(5, "/usr/bin/kv-selfkill", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SYSTEM_CALL);
    // A program that cannot be started looks like exit status 255 here, whereas KVLIBCExecv gives
    // -1.
    EXPECT_EQ(KVLIBCTimedExecWithEnv(5, "/usr/bin/kv-no-such-program", nullptr), 255);

    struct Case {
        unsigned long timeout;
        const char* prog;
        const char* logged;
    } cases[] = {
        {0, "/usr/bin/kv-selfkill", "Invaild Argument (0 < ulSecTimeout)=[0]"},
        {5, nullptr, "Invaild Argument (((void *)0) != szfProg)=[0]"},
        {5, "", "Invaild Argument (0 != *szfProg)=[0]"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a message from the one before cannot satisfy the check. The
        // expected texts must equal the logged ones letter for letter.
        ClearSyslog();
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KVLIBCTimedExecWithEnv(c.timeout, c.prog, nullptr), -1) << c.logged;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << c.logged;
        EXPECT_TRUE(SyslogContains(c.logged)) << c.logged;
    }
}

TEST(TimedExec, TimeOutKillsWholeGroupAndReaps)
{
    // The program leaves a helper of its own behind; both must go.
    InstallFake("/usr/bin/kv-hang", "echo $$ > /tmp/kv-hang.pid\n"
                                    "sleep 30 &\necho $! > /tmp/kv-hang-helper.pid\n"
                                    "trap '' TERM\nsleep 60\nexit 0");
    // A pid left by an earlier run must not be mistaken for this one's.
    RemoveAll("/tmp/kv-hang.pid");
    KVLIBCErrSet(0, nullptr, 0);
    auto t0 = Clock::now();
    // The script ignores SIGTERM once its helper is started, so that signal alone cannot end it,
    // and left alone it would sleep for 60 seconds.
    EXPECT_EQ(KVLIBCTimedExecWithEnv(1, "/usr/bin/kv-hang", nullptr), -1);
    double took = SecondsSince(t0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_TIMED_OUT);
    EXPECT_GE(took, 0.95);
    EXPECT_LT(took, 30.0);
    int child = KVLIBCReadPidFile("/tmp/kv-hang.pid");
    int helper = KVLIBCReadPidFile("/tmp/kv-hang-helper.pid");
    // Both pids must be real: KVLIBCIsAliveByPid answers 0 for 0 and -1 too, so an unwritten file
    // would pass as a dead process.
    ASSERT_GT(child, 0);
    ASSERT_GT(helper, 0);
    // Reaped: not even a zombie is left of the child.
    EXPECT_EQ(KVLIBCIsAliveByPid(child), 0);
    // The helper was orphaned: it is gone once it no longer runs, whenever
    // init gets round to reaping it.
    auto running = [helper] {
        std::string st = ReadFile("/proc/" + std::to_string(helper) + "/stat");
        // The state letter stands two characters after the name's closing parenthesis, as in "812
        // (sleep) S". The search runs from the end because a name may itself contain one. An empty
        // read means that the process is gone.
        size_t p = st.rfind(')');
        return p != std::string::npos && p + 2 < st.size() && st[p + 2] != 'Z';
    };
    WaitUntil([&] { return !running(); });
    EXPECT_FALSE(running());
}

TEST(TimedExec, AnotherChildEndingIsNotSuccess)
{
    InstallFake("/usr/bin/kv-late", "sleep 1\nexit 5");
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // Ends after 0.2 seconds, well before the program's one second, so a wait that took just
        // any child would return 0 instead of 5.
        usleep(200 * 1000);
        _exit(0);
    }
    EXPECT_EQ(KVLIBCTimedExecWithEnv(10, "/usr/bin/kv-late", nullptr), 5);
    int st = 0;
    // The timed call must have left this child unreaped, so its status is still ours to collect.
    EXPECT_EQ(waitpid(other, &st, 0), other);
}

TEST(TimedExec, NoPipeIsAFailureNotAnAbort)
{
    InstallFake("/usr/bin/kv-exit3", "exit 3");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // Done in a child because running out of descriptors would cripple every later test. An abort
    // would show up below as death by signal.
    if (pid == 0) {
        // Use up every descriptor, so the wake-up pipe cannot be made.
        struct rlimit lim = {64, 64};
        setrlimit(RLIMIT_NOFILE, &lim);
        while (dup(0) >= 0) {
        }
        KVLIBCErrSet(0, nullptr, 0);
        int r = KVLIBCTimedExecWithEnv(5, "/usr/bin/kv-exit3", nullptr);
        _exit(r == -1 && KVLIBCErrGet() == ERR_SYSTEM_CALL ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST(System, RunsThroughShell)
{
    EXPECT_EQ(KVLIBCSystem(nullptr), 0);
    int st = KVLIBCSystem("exit 2");
    // The result is a raw wait status, not an exit code as from the other calls, so it needs the W
    // macros.
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2);
}

TEST(Exec, WaitSurvivesOtherSignals)
{
    // A timer keeps interrupting the wait; every run still reports its child.
    InstallFake("/usr/bin/kv-exit6", "sleep 0.4\nexit 6");
    struct sigaction act {}, old {};
    act.sa_handler = [](int) {};
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;  // no SA_RESTART: waits return EINTR
    ASSERT_EQ(sigaction(SIGALRM, &act, &old), 0);
    // Fires every 30 ms, so a program that sleeps 0.4 seconds sees its caller's wait interrupted
    // about 13 times.
    struct itimerval every = {{0, 30000}, {0, 30000}}, off = {};
    setitimer(ITIMER_REAL, &every, nullptr);
    char* argv[] = {const_cast<char*>("kv-exit6"), nullptr};
    int exec = KVLIBCExec("/usr/bin/kv-exit6", nullptr, nullptr, nullptr, nullptr);
    int execv = KVLIBCExecv("/usr/bin/kv-exit6", argv, 1);
    int timed = KVLIBCTimedExecWithEnv(5, "/usr/bin/kv-exit6", nullptr);
    // The timer stops before the old action returns, as SIGALRM by default ends the process.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_EQ(exec, 6);
    EXPECT_EQ(execv, 6);
    EXPECT_EQ(timed, 6);
}
