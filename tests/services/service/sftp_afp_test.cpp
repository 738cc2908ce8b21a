#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_afp_service.h"
#include "kivo_ftp_service.h"
#include "kvlib_error.h"
#include "services_fixture.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// A process whose command line starts with the given text, as the SSH
// daemon's SFTP children name themselves.
pid_t Titled(const std::string& title)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // exec -a replaces bash with sleep under the given first argument, so the pid stays that
        // of the fork. The title stands in single quotes and must not contain one.
        execl("/bin/bash", "bash", "-c", ("exec -a '" + title + "' /bin/sleep 30").c_str(),
              (char*)nullptr);
        _exit(127);
    }
    const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
    // Until the last exec the command line is still that of the test or of bash, and a reload sent
    // then would miss the process.
    WaitUntil([&] { return ReadFile(cmdline).rfind(title, 0) == 0; });
    return pid;
}

// How the process ended: the signal, or 0 when it still runs after `within`
// (it is ended then).
int EndedBy(pid_t pid, std::chrono::milliseconds within = std::chrono::seconds(30))
{
    // A failed fork gives -1, and waitpid(-1) would reap some other child.
    if (pid <= 0)
        return -1;
    int st = 0;
    // A normal exit gives -1, which keeps it apart from 0, the answer for a process that is still
    // running.
    if (WaitUntil([&] { return waitpid(pid, &st, WNOHANG) == pid; }, within))
        return WIFSIGNALED(st) ? WTERMSIG(st) : -1;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 0;
}

TEST(Sftp, ActionsAndReloadByPort)
{
    InstallRcScripts({"S99sftpd.sh"});
    WriteFile("/usr/kivo/bin/kivosshdutils",
              ReadFile(SourceDir() + "/tools/devsim/fakes/rc_script"), 0755);
    const struct {
        int action;
        const char* line;
    } scripts[] = {{KIVO_SFTP_START, "S99sftpd.sh start"},
                   {KIVO_SFTP_STOP, "S99sftpd.sh stop"},
                   {KIVO_SFTP_RESTART, "S99sftpd.sh restart"}};
    for (const auto& s : scripts) {
        ClearRcRecord();
        EXPECT_EQ(KIVOFTPSftpServiceAction(s.action), 0);
        EXPECT_EQ(RcRecord(), std::vector<std::string>{s.line});
    }
    // Port 22 (missing or 0): the SSH daemon serves SFTP.
    for (const char* info : {"", "sftpPort=\"0\"\n", "sftpPort=\"22\"\n"}) {
        // An empty file, port 0 and port 22 must all take the same path through the SSH tool.
        WriteFile("/etc/kivoinfo.conf", info);
        ClearRcRecord();
        EXPECT_EQ(KIVOFTPSftpServiceAction(KIVO_SFTP_RELOAD), 0);
        EXPECT_EQ(RcRecord(), std::vector<std::string>{"kivosshdutils --hup sftpd"});
    }
    // Another port: its own daemon processes are told, nothing else is.
    WriteFile("/etc/kivoinfo.conf", "sftpPort=\"2222\"\n");
    // The first title has both the "sftpd:" prefix and "internal-sftp". The other two lack one of
    // these each, so matching on half the title would hit a wrong process.
    const pid_t sftp = Titled("sftpd: alice@internal-sftp");
    const pid_t other = Titled("sftpd: listener");
    const pid_t shell = Titled("sshd: internal-sftp");
    ClearRcRecord();
    EXPECT_EQ(KIVOFTPSftpServiceAction(KIVO_SFTP_RELOAD), 0);
    EXPECT_TRUE(RcRecord().empty());
    // sleep does not handle HUP, so the signal ends it and shows up as its wait status.
    EXPECT_EQ(EndedBy(sftp), SIGHUP);
    EXPECT_EQ(EndedBy(other, std::chrono::seconds(1)), 0);
    EXPECT_EQ(EndedBy(shell, std::chrono::seconds(1)), 0);

    ClearSyslog();
    EXPECT_EQ(KIVOFTPSftpServiceAction(4), -1);
    EXPECT_TRUE(SyslogContains("Unknown action: 4"));
}

TEST(Afp, TransportsOfTheFirstLine)
{
    // TCP adds 1 and DDP adds 2, so both together give 3. A line that leaves one of them unstated
    // is an error, not a default. Tabs, repeated blanks and extra words are accepted.
    const struct {
        const char* conf;  // NULL: no file
        int result;
    } cases[] = {
        {"- -tcp -ddp -nouservol\n", 3}, {"- -notcp -ddp\n", 2}, {"\t-   -tcp\t-noddp x\n", 1},
        {"- -notcp -noddp\n", 0},        {"- -tcp\n", -1},       {"", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases) {
        RemoveAll(SZF_AFPD_CONF);
        if (c.conf)
            WriteFile(SZF_AFPD_CONF, c.conf);
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOAFPQueryNetwork(), c.result) << (c.conf ? c.conf : "no file");
        if (!c.conf) {
            EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
        }
    }
    WriteFile(SZF_AFPD_CONF, "- -tcp -ddp\n");
    // The file just written would give 3, so the -1 below is due to the lock alone.
    LockHolder writer("apple");
    ASSERT_TRUE(writer.held());
    EXPECT_EQ(KIVOAFPQueryNetwork(), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_BUSY);
}

TEST(Afp, RunningNeedsTheSwitchAndTheDaemon)
{
    SignalRecorder afpd(SZF_AFPD_PID, "/tmp/afpd.signals");
    const struct {
        const char* info;
        int result;
    } cases[] = {{"runafp=\"yes\"\n", 1}, {"runafp=\"on\"\n", 1}, {"runafp=\"NO\"\n", 0},
                 {"hostname=\"x\"\n", 0}};
    for (const auto& c : cases) {
        // Replaces the whole file, so the last row has no AFP switch at all and that counts as
        // off.
        WriteFile("/etc/kivoinfo.conf", c.info);
        EXPECT_EQ(KIVOAFPIsRunning(), c.result) << c.info;
    }
    WriteFile("/etc/kivoinfo.conf", "runafp=\"yes\"\n");
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    // Reaping frees the pid. A zombie would still exist as a process and could pass for a running
    // daemon.
    waitpid(gone, nullptr, 0);
    WriteFile(SZF_AFPD_PID, std::to_string(gone) + "\n");
    // The switch is still on, so the 0 comes from the pid file naming a process that has gone.
    EXPECT_EQ(KIVOAFPIsRunning(), 0);
}

}  // namespace
