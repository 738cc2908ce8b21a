#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_service.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_lock.h"
#include "services_fixture.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// A record line is the script's name plus its argument, so these names must match the expected
// lines in the tests below exactly.
const std::vector<std::string> kScripts = {
    "S81atalk.sh",       "S80samba.sh",       "S99ftpd.sh",        "S99sftpd.sh",
    "S86kivodms.sh",     "S66kivoindexd.sh",  "S20pgsql.sh",       "S21mysql.sh",
    "S23kivologd.sh",    "S82surveillance.sh", "S84rsyncd.sh",     "S85kivonetbkpd.sh",
    "S95sshd.sh",        "S97apache-sys.sh",  "S97apache-user.sh", "S97apache-webdav.sh",
    "S55cupsd.sh",       "S56gcpd.sh",        "S04crond.sh",       "S77kivomkthumbd.sh",
    "S88kivomkflvd.sh",  "S83nfsd.sh",        "S99avahi.sh",       "S13kivorelayd.sh",
    "S78iscsitrg.sh",    "S11nslcd.sh",       "S10slapd.sh",
};

// A daemon found by its process name: a script whose name is that name,
// recording the signals it takes in /tmp/NAME.signals.PID.
class NamedDaemon {
public:
    // Builds a shell script called NAME and runs it as a child. The kernel names a process started
    // from a #! script after the script file, so a search by name finds this child and not "sh".
    // Exec keeps the pid, so $$ in the script equals pid_ here and both sides agree on the file
    // names.
    explicit NamedDaemon(const std::string& name) : name_(name)
    {
        const std::string path = "/tmp/daemons/" + name;
        // Each HUP appends one line. The shell runs a trap after its current foreground command
        // ends, so the short sleep keeps the delay to about 0.05 seconds.
        WriteFile(path,
                  "#!/bin/sh\ntrap 'echo HUP >> /tmp/" + name + ".signals.$$' HUP\n: > /tmp/" + name +
                      ".ready.$$\nwhile :; do sleep 0.05; done\n",
                  0755);
        pid_ = fork();
        // pid_ stays negative after a failed fork, and the later kill is skipped: kill(-1) would
        // signal all processes the test may reach.
        if (pid_ < 0)
            return;
        if (pid_ == 0) {
            execl(path.c_str(), name.c_str(), (char*)nullptr);
            // Leaves without the exit handlers and buffered output the child inherited from the
            // test program.
            _exit(127);
        }
        // Ready once its trap is set: a HUP before that would end it.
        const std::string ready = "/tmp/" + name + ".ready." + std::to_string(pid_);
        // The trap comes before the ready file in the script, so seeing the file proves the trap
        // is in place.
        WaitUntil([&] { return FileExists(ready); });
    }
    ~NamedDaemon()
    {
        // SIGKILL cannot be trapped, and the wait reaps the child, so no zombie with this name
        // remains for a later search by name.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The HUPs taken, once there are `want` (none: after a second's grace).
    int Hups(int want) const
    {
        const std::string file = "/tmp/" + name_ + ".signals." + std::to_string(pid_);
        // Counts newlines, one per HUP. The file first appears with the first HUP, so a missing
        // one counts as zero.
        auto taken = [&] {
            const std::string t = FileExists(file) ? ReadFile(file) : "";
            return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
        };
        // With want 2 this waits up to 30 seconds for two lines. With want 0 it waits for one
        // unwanted line and normally runs out after a second, which is how the absence of a signal
        // is shown.
        WaitUntil([&] { return taken() >= std::max(want, 1); },
                  want > 0 ? std::chrono::milliseconds(std::chrono::seconds(30)) : std::chrono::seconds(1));
        // Counted afresh after the wait, so signals beyond the wanted number show up in the
        // result.
        return taken();
    }
    // True once the process has ended (by a signal of the library).
    bool Ended()
    {
        // Polls without blocking, so a daemon nobody killed gives false after the wait runs out
        // and does not hang the test.
        if (pid_ <= 0 || !WaitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }))
            return false;
        // The child is reaped and its pid may be reused, so the destructor must not signal it any
        // more.
        pid_ = -1;
        return true;
    }

private:
    std::string name_;
    pid_t pid_ = -1;
};

// Puts the recording script under a tool's name. A call then leaves the tool's name and arguments
// in the same record as the start scripts, so their relative order can be compared.
void InstallTool(const std::string& path)
{
    WriteFile(path, ReadFile(SourceDir() + "/tools/devsim/fakes/rc_script"), 0755);
}

class ServiceControl : public testing::Test {
protected:
    void SetUp() override
    {
        // Installed anew for every test, because tests make scripts fail, replace them or remove
        // them.
        InstallRcScripts(kScripts);
        InstallTool("/usr/sbin/exportfs");
        InstallTool("/usr/kivo/bin/kivosshdutils");
        InstallTool("/usr/kivo/bin/backup_taskcancel_all");
        // The switches matter to the results: with one of these off, rows such as FTP, SMB or
        // network backup return 0 where the table below expects a bit.
        WriteFile("/etc/kivoinfo.conf", "runftpd=\"yes\"\nrunsamba=\"yes\"\nrunnetbkp=\"yes\"\n"
                                        "runafp=\"yes\"\n");
        WriteFile("/etc.defaults/kivoinfo.conf", "supportssh=\"no\"\n");
        WriteFile("/usr/kivo/etc/afpd.conf", "- -tcp -ddp -nouservol\n");
        // A plug-in left by an earlier test would otherwise run around the calls of this one.
        RemoveAll("/usr/libexec/service");
    }
};

// One call and its outcome. Actions are 1 stop, 2 start, 3 restart and 4 reload. Request bits and
// result bits are numbered differently: request 0x2 answers with 0x100. The record is compared
// line by line, so the order of the scripts counts.
struct Case {
    KIVOSERVICEMASK request;
    int action;
    std::vector<std::string> record;
    int result;
};

// Every row under each action, with every script exiting 0 and every
// daemon running. FTP, whose stop kills processes, has a test of its own.
TEST_F(ServiceControl, EveryRowUnderEachAction)
{
    // These must exist before the loop, since the reload rows find their targets through the pid
    // files.
    SignalRecorder afpd("/var/run/afpd.pid", "/tmp/afpd.signals");
    SignalRecorder nmbd("/var/run/nmbd.pid", "/tmp/nmbd.signals");
    SignalRecorder smbd("/var/run/smbd.pid", "/tmp/smbd.signals");
    SignalRecorder sys("/var/run/httpd-sys.pid", "/tmp/httpd-sys.signals");
    SignalRecorder user("/var/run/httpd-user.pid", "/tmp/httpd-user.signals");
    SignalRecorder dav("/var/run/httpd-webdav.pid", "/tmp/httpd-webdav.signals");
    NamedDaemon papd("papd");
    // The dependent daemons stop in the reverse of their start order, before the databases. The
    // two databases keep the same order both ways.
    const std::vector<std::string> groupStop = {
        "S82surveillance.sh stop", "S86kivodms.sh stop", "S66kivoindexd.sh stop",
        "S23kivologd.sh stop",     "S20pgsql.sh stop",   "S21mysql.sh stop"};
    const std::vector<std::string> groupStart = {
        "S20pgsql.sh start",     "S21mysql.sh start",   "S23kivologd.sh start",
        "S66kivoindexd.sh start", "S86kivodms.sh start", "S82surveillance.sh start"};
    // Ten lines for six scripts: four dependents stop, the two databases restart in place, then
    // the four dependents start in reverse order.
    const std::vector<std::string> groupRestart = {
        "S82surveillance.sh stop", "S86kivodms.sh stop",     "S66kivoindexd.sh stop",
        "S23kivologd.sh stop",     "S20pgsql.sh restart",    "S21mysql.sh restart",
        "S23kivologd.sh start",    "S66kivoindexd.sh start", "S86kivodms.sh start",
        "S82surveillance.sh start"};
    // Adds up to 0x212130. Four of the bits are those the dependents return when requested alone:
    // 0x100, 0x2000, 0x10000 and 0x200000.
    const int groupBits = 0x10 | 0x20 | 0x100 | 0x2000 | 0x10000 | 0x200000;
    // An empty record does not imply a zero result: 0x800 runs no script yet returns 0x1000 under
    // all four actions, while 0x10000 returns 0. The three web server rows share the one result
    // bit 0x200. Restart is a single "restart" for some scripts and a stop followed by a start for
    // others, as with SMB. The request type has to hold bit 31, because 0x80000000 is a row too.
    const Case cases[] = {
        // stop
        {0x1, 1, {"S81atalk.sh stop"}, 0x1},
        {0x4, 1, {"S80samba.sh stop"}, 0x4},
        {0x4000000, 1, {"S99sftpd.sh stop"}, 0x10000000},
        {0x2, 1, {"S86kivodms.sh stop"}, 0x100},
        {0x800, 1, {}, 0x1000},
        {0x1000, 1, {"S66kivoindexd.sh stop"}, 0x2000},
        {0x20, 1, groupStop, groupBits},
        {0x100, 1, {"backup_taskcancel_all ", "S84rsyncd.sh stop", "S85kivonetbkpd.sh stop"}, 0x80},
        {0x80000000, 1, {"S97apache-sys.sh stop"}, 0x200},
        {0x40, 1, {"S97apache-user.sh stop"}, 0x200},
        {0x400000, 1, {"S97apache-webdav.sh stop"}, 0x200},
        {0x200, 1, {}, 0x40},
        {0x400, 1, {"S55cupsd.sh stop", "S56gcpd.sh stop"}, 0x800},
        {0x8, 1, {"S04crond.sh stop"}, 0x4000},
        {0x80, 1, {"S77kivomkthumbd.sh stop"}, 0x8000},
        {0x4000, 1, {"S88kivomkflvd.sh stop"}, 0x20000},
        {0x2000, 1, {"S82surveillance.sh stop"}, 0x10000},
        {0x8000, 1, {"S83nfsd.sh stop"}, 0x40000},
        {0x10000, 1, {}, 0},
        {0x20000, 1, {"S99avahi.sh stop"}, 0x80000},
        {0x40000, 1, {"S13kivorelayd.sh stop"}, 0x100000},
        {0x80000, 1, {"S23kivologd.sh stop"}, 0x200000},
        {0x100000, 1, {"S78iscsitrg.sh stop"}, 0x400000},
        {0x800000, 1, {"S11nslcd.sh stop"}, 0x1000000},
        {0x2000000, 1, {"S10slapd.sh stop"}, 0x8000000},
        // start
        {0x1, 2, {"S81atalk.sh start"}, 0x1},
        {0x4, 2, {"S80samba.sh start"}, 0x4},
        {0x4000000, 2, {"S99sftpd.sh start"}, 0x10000000},
        {0x2, 2, {"S86kivodms.sh start"}, 0x100},
        {0x800, 2, {}, 0x1000},
        {0x1000, 2, {"S66kivoindexd.sh start"}, 0x2000},
        {0x20, 2, groupStart, groupBits},
        {0x100, 2, {"S84rsyncd.sh start", "S85kivonetbkpd.sh start"}, 0x80},
        {0x80000000, 2, {"S97apache-sys.sh start"}, 0x200},
        {0x40, 2, {"S97apache-user.sh start"}, 0x200},
        {0x400000, 2, {"S97apache-webdav.sh start"}, 0x200},
        {0x200, 2, {}, 0x40},
        {0x400, 2, {"S55cupsd.sh start", "S56gcpd.sh start"}, 0x800},
        {0x8, 2, {"S04crond.sh start"}, 0x4000},
        {0x80, 2, {"S77kivomkthumbd.sh start"}, 0x8000},
        {0x4000, 2, {"S88kivomkflvd.sh start"}, 0x20000},
        {0x2000, 2, {"S82surveillance.sh start"}, 0x10000},
        {0x8000, 2, {"S83nfsd.sh start"}, 0x40000},
        {0x10000, 2, {}, 0},
        {0x20000, 2, {"S99avahi.sh start"}, 0x80000},
        {0x40000, 2, {"S13kivorelayd.sh start"}, 0x100000},
        {0x80000, 2, {"S23kivologd.sh start"}, 0x200000},
        {0x100000, 2, {"S78iscsitrg.sh start"}, 0x400000},
        {0x800000, 2, {"S11nslcd.sh start"}, 0x1000000},
        {0x2000000, 2, {"S10slapd.sh start"}, 0x8000000},
        // restart
        {0x1, 3, {"S81atalk.sh stop", "S81atalk.sh start"}, 0x1},
        {0x4, 3, {"S80samba.sh stop", "S80samba.sh start"}, 0x4},
        {0x4000000, 3, {"S99sftpd.sh restart"}, 0x10000000},
        {0x2, 3, {"S86kivodms.sh restart"}, 0x100},
        {0x800, 3, {}, 0x1000},
        {0x1000, 3, {"S66kivoindexd.sh restart"}, 0x2000},
        {0x20, 3, groupRestart, groupBits},
        {0x100, 3, {}, 0},
        {0x80000000, 3, {"S97apache-sys.sh restart"}, 0x200},
        {0x40, 3, {"S97apache-user.sh restart"}, 0x200},
        {0x400000, 3, {"S97apache-webdav.sh restart"}, 0x200},
        {0x200, 3, {}, 0},
        {0x400, 3, {"S55cupsd.sh restart", "S56gcpd.sh restart"}, 0x800},
        {0x8, 3, {"S04crond.sh stop", "S04crond.sh start"}, 0x4000},
        {0x80, 3, {"S77kivomkthumbd.sh stop", "S77kivomkthumbd.sh start"}, 0x8000},
        {0x4000, 3, {"S88kivomkflvd.sh stop", "S88kivomkflvd.sh start"}, 0x20000},
        {0x2000, 3, {"S82surveillance.sh stop", "S82surveillance.sh start"}, 0x10000},
        {0x8000, 3, {"S83nfsd.sh restart"}, 0x40000},
        {0x10000, 3, {}, 0},
        {0x20000, 3, {"S99avahi.sh restart"}, 0x80000},
        {0x40000, 3, {"S13kivorelayd.sh restart"}, 0x100000},
        {0x80000, 3, {"S23kivologd.sh restart"}, 0x200000},
        {0x100000, 3, {"S78iscsitrg.sh restart"}, 0x400000},
        {0x800000, 3, {"S11nslcd.sh restart"}, 0x1000000},
        {0x2000000, 3, {"S10slapd.sh restart"}, 0x8000000},
        // reload
        {0x1, 4, {}, 0x1},
        {0x4, 4, {}, 0x4},
        {0x4000000, 4, {"kivosshdutils --hup sftpd"}, 0x10000000},
        {0x2, 4, {"S86kivodms.sh restart"}, 0x100},
        {0x800, 4, {}, 0x1000},
        {0x1000, 4, {"S66kivoindexd.sh restart"}, 0x2000},
        {0x20, 4, groupRestart, groupBits},
        {0x100, 4, {}, 0},
        {0x80000000, 4, {}, 0x200},
        {0x40, 4, {}, 0x200},
        {0x400000, 4, {}, 0x200},
        {0x200, 4, {}, 0},
        {0x400, 4, {"S55cupsd.sh reload", "S56gcpd.sh reload"}, 0x800},
        {0x8, 4, {}, 0},
        {0x80, 4, {}, 0},
        {0x4000, 4, {}, 0},
        {0x2000, 4, {}, 0},
        {0x8000, 4, {}, 0x40000},  // no nfsd kernel thread here: nothing runs
        {0x10000, 4, {}, 0},
        {0x20000, 4, {}, 0},
        {0x40000, 4, {"S13kivorelayd.sh hup"}, 0x100000},
        {0x80000, 4, {}, 0},
        {0x100000, 4, {}, 0},
        {0x800000, 4, {}, 0},
        {0x2000000, 4, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "request 0x" << c.request << " action " << c.action);
        // The record grows across calls, so without this a row would also see the lines of the
        // rows before it.
        ClearRcRecord();
        EXPECT_EQ(KVLIBNetService(c.request, c.action, nullptr), c.result);
        EXPECT_EQ(RcRecord(), c.record);
    }
    // The reloads reached the daemons by their pid files and names.
    EXPECT_EQ(afpd.WaitFor(1), std::vector<int>{SIGHUP});
    // The AFP reload reaches two daemons, afpd by its pid file and papd by its name. A HUP sent by
    // the earlier stop, start or restart rows would raise this count above one.
    EXPECT_EQ(papd.Hups(1), 1);
    EXPECT_EQ(nmbd.WaitFor(1), std::vector<int>{SIGHUP});
    EXPECT_EQ(smbd.WaitFor(1), std::vector<int>{SIGHUP});
    for (SignalRecorder* web : {&sys, &user, &dav})
        EXPECT_EQ(web->WaitFor(1), std::vector<int>{SIGHUP});
}

TEST_F(ServiceControl, SuccessRulesOfFailingScripts)
{
    // Each row breaks one script and names the rule it shows. The same failing AFP script gives 0
    // on stop but 0x1 on start, while a plain row such as the media server returns its bit
    // whatever the exit status.
    const struct {
        const char* name;
        const char* script;  // exits 1 (or is removed, see below)
        bool remove;
        KIVOSERVICEMASK request;
        int action, result;
    } cases[] = {
        {"AFP stop failing", "S81atalk.sh", false, 0x1, 1, 0},
        {"AFP start counts whatever the script did", "S81atalk.sh", false, 0x1, 2, 0x1},
        {"AFP start without the script", "S81atalk.sh", true, 0x1, 2, 0x1},
        {"AFP restart: the start decides", "S81atalk.sh", false, 0x1, 3, 0},
        {"any exit status of a plain row counts", "S86kivodms.sh", false, 0x2, 2, 0x100},
        {"a missing plain script counts (255)", "S99avahi.sh", true, 0x20000, 1, 0x80000},
        {"the log daemon needs exit 0", "S23kivologd.sh", false, 0x80000, 2, 0},
        {"printing: either script", "S55cupsd.sh", false, 0x400, 1, 0x800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings back the script the previous row removed or made fail, so that one script at most
        // is broken at a time.
        InstallRcScripts(kScripts);
        if (c.remove)
            RemoveAll(std::string(kRcDir) + "/" + c.script);
        else
            SetRcExit(c.script, 1);
        EXPECT_EQ(KVLIBNetService(c.request, c.action, nullptr), c.result);
    }
    // Restart of AFP whose stop fails but whose start works.
    InstallRcScripts(kScripts);
    // Records its call like the others, then exits with the status of the last test: 0 for "start"
    // and 1 for anything else.
    WriteFile(std::string(kRcDir) + "/S81atalk.sh",
              "#!/bin/sh\necho \"S81atalk.sh $1\" >> /tmp/rc.record\n[ \"$1\" = start ]\n", 0755);
    // The failed stop neither prevents the start nor spoils the result.
    EXPECT_EQ(KVLIBNetService(0x1, 3, nullptr), 0x1);
    EXPECT_EQ(RcRecord(), (std::vector<std::string>{"S81atalk.sh stop", "S81atalk.sh start"}));
    // Both printing scripts failing.
    SetRcExit("S55cupsd.sh", 1);
    // With one script failing the row above still got 0x800, so both have to fail before the bit
    // is lost. Two different statuses show that the value itself does not matter.
    SetRcExit("S56gcpd.sh", 2);
    EXPECT_EQ(KVLIBNetService(0x400, 1, nullptr), 0);
}

TEST_F(ServiceControl, DatabaseGroupTakesItsDaemonsAlong)
{
    // Row 5 (media server) never runs on its own beside the group.
    ClearRcRecord();
    // 0x22 is the group bit 0x20 plus the media server's 0x2. The media server script appears once
    // in the record, at its place in the group's order.
    EXPECT_EQ(KVLIBNetService(0x22, 2, nullptr), 0x10 | 0x20 | 0x100 | 0x2000 | 0x10000 | 0x200000);
    EXPECT_EQ(RcRecord(), (std::vector<std::string>{
                              "S20pgsql.sh start", "S21mysql.sh start", "S23kivologd.sh start",
                              "S66kivoindexd.sh start", "S86kivodms.sh start",
                              "S82surveillance.sh start"}));
    // The download and spool rows are suppressed too: no 0x1000, no 0x40.
    ClearRcRecord();
    const int r = KVLIBNetService(0x20 | 0x2 | 0x800 | 0x1000 | 0x200 | 0x2000, 1, nullptr);
    EXPECT_EQ(r, 0x10 | 0x20 | 0x100 | 0x2000 | 0x10000 | 0x200000);
    // One stop per group script. The member rows 0x2, 0x1000 and 0x2000 would have added three
    // more lines had they run as well.
    EXPECT_EQ(RcRecord().size(), 6u);
    // A failing database start leaves its bit out only.
    SetRcExit("S21mysql.sh", 1);
    EXPECT_EQ(KVLIBNetService(0x20, 2, nullptr), 0x10 | 0x20 | 0x100 | 0x2000 | 0x10000 | 0x200000);
}

TEST_F(ServiceControl, ChangeFlagsAndPluginPhases)
{
    // Answers the version query and exits before writing anything. For any other argument it saves
    // the service variables under that argument's name, giving one file for --pre and one for
    // --post. Sorting makes the text independent of the order of the environment.
    WriteFile("/usr/libexec/service/dump",
              "#!/bin/sh\n[ \"$1\" = --sdk-mod-ver ] && { echo 1.0; exit 0; }\n"
              "env | grep -E '^(SERVICE_|RESULT=)' | sort > /tmp/service.env.$1\n",
              0755);
    KIVOSERVICECHANGE change = {};
    change.changeFlags = KIVO_SERVICE_CHANGE_HOSTNAME;
    change.action = 99;  // only the flags are read
    ClearRcRecord();
    // The request mask is 0, so the host name flag alone picks the rows: AFP, SMB and the Avahi
    // script.
    EXPECT_EQ(KVLIBNetService(0, KIVO_SERVICE_RESTART, &change), 0x1 | 0x4 | 0x80000);
    EXPECT_EQ(RcRecord(), (std::vector<std::string>{"S81atalk.sh stop", "S81atalk.sh start",
                                                    "S80samba.sh stop", "S80samba.sh start",
                                                    "S99avahi.sh restart"}));
    // The action passed on is the call's 3, not the 99 in the record, and the result is still 0
    // because no row has run yet.
    EXPECT_EQ(ReadFile("/tmp/service.env.--pre"),
              "RESULT=0\nSERVICE_DAEMON_ACTION=3\nSERVICE_HOSTNAME_CHANGE=1\nSERVICE_IP_CHANGE=0\n"
              "SERVICE_MTU_CHANGE=0\n");
    // The final mask in decimal: 0x80000 + 0x4 + 0x1 is 524288 + 5 = 524293.
    EXPECT_EQ(ReadFile("/tmp/service.env.--post"),
              "RESULT=524293\nSERVICE_DAEMON_ACTION=3\nSERVICE_HOSTNAME_CHANGE=1\nSERVICE_IP_CHANGE=0\n"
              "SERVICE_MTU_CHANGE=0\n");
    EXPECT_EQ(change.result, 0);  // the caller's record is only read

    // The plug-ins leave the caller's error code alone: a call whose rows
    // set none returns with the code it found.
    KIVOSERVICECHANGE noFlags = {};
    // Plants a code and a file name that the call could not produce by itself, so finding both
    // afterwards proves they were left alone.
    KVLIBCErrSet(0x4200, "caller.cpp", 3);
    EXPECT_EQ(KVLIBNetService(0x800, KIVO_SERVICE_RESTART, &noFlags), 0x1000);
    EXPECT_EQ(KVLIBCErrGet(), 0x4200);
    EXPECT_STREQ(KVLIBCErrGetFile(), "caller.cpp");
    // 0x1000 in decimal, which shows that the plug-in did run during this call.
    EXPECT_NE(ReadFile("/tmp/service.env.--post").find("RESULT=4096\n"), std::string::npos);

    // An address change: the iSCSI target and relay daemon join in.
    change.changeFlags = KIVO_SERVICE_CHANGE_IP;
    ClearRcRecord();
    // The three rows of a host name change again, plus 0x100000 for the relay daemon and 0x400000
    // for the iSCSI target.
    EXPECT_EQ(KVLIBNetService(0, KIVO_SERVICE_STOP, &change), 0x1 | 0x4 | 0x80000 | 0x100000 | 0x400000);
    // The MTU change asks for nearly everything.
    change.changeFlags = KIVO_SERVICE_CHANGE_MTU;
    ClearRcRecord();
    EXPECT_GT(KVLIBNetService(0, KIVO_SERVICE_START, &change), 0);
    // A lower bound, not an exact list. A start writes one line per script, so more than 20 of the
    // 27 installed scripts must have run.
    EXPECT_GT(RcRecord().size(), 20u);
}

TEST_F(ServiceControl, EdgeCases)
{
    // Cleared first, so the code checked below can come from this call alone.
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KVLIBNetService(0, 3, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    KIVOSERVICECHANGE none = {};
    // A change record without flags selects no rows, so it is refused just like a null one.
    EXPECT_EQ(KVLIBNetService(0, 3, &none), -1);

    ClearRcRecord();
    EXPECT_EQ(KVLIBNetService(0x800, 3, nullptr), 0x1000);
    // An action outside 1 to 4 gives 0 and runs nothing. It is not reported as -1 the way an empty
    // request is.
    EXPECT_EQ(KVLIBNetService(0x4, 5, nullptr), 0);
    EXPECT_TRUE(RcRecord().empty());
    // The service lock was released again.
    {
        // Takes the lock the service call uses, which would fail if a call above still held it.
        // The inner scope gives it back, since the calls below need it.
        LockHolder other("srvmgr");
        EXPECT_TRUE(other.held());
    }

    // Network backup switched off: the task-cancel tool still runs.
    WriteFile("/etc/kivoinfo.conf", "runnetbkp=\"no\"\n");
    ClearRcRecord();
    EXPECT_EQ(KVLIBNetService(0x100, 1, nullptr), 0);
    // The trailing space belongs to the line: the recorder writes the name, a space and the
    // arguments, and there are none here.
    EXPECT_EQ(RcRecord(), (std::vector<std::string>{"backup_taskcancel_all "}));
    RemoveAll("/usr/kivo/bin/backup_taskcancel_all");
    ClearRcRecord();
    // A missing tool changes neither the result nor the flow, the call just has nothing to record.
    EXPECT_EQ(KVLIBNetService(0x100, 1, nullptr), 0);
    EXPECT_TRUE(RcRecord().empty());

    // The recovery markers go.
    WriteFile("/tmp/do_recover.chk", "1");
    WriteFile("/tmp/do_recover_status.chk", "1");
    // This row returns 0 even when it did its work, so the vanished files are the evidence.
    EXPECT_EQ(KVLIBNetService(0x10000, 1, nullptr), 0);
    EXPECT_FALSE(FileExists("/tmp/do_recover.chk"));
    EXPECT_FALSE(FileExists("/tmp/do_recover_status.chk"));

    // SMB start, restart and reload drop the web file manager's domain lists,
    // also while SMB is off.
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"no\"\n");
    for (int action : {2, 3, 4}) {
        // Written anew for each action, because the call before has removed it.
        WriteFile("/tmp/webfm/alice.webfm.domain.validshare", "x");
        KVLIBNetService(0x4, action, nullptr);
        EXPECT_FALSE(FileExists("/tmp/webfm/alice.webfm.domain.validshare")) << action;
    }
    // With SMB on, the same reload returns 0x4 in the table above.
    EXPECT_EQ(KVLIBNetService(0x4, 4, nullptr), 0);
}

TEST_F(ServiceControl, HeldServiceLockRunsNothing)
{
    LockHolder other("srvmgr");
    // Without the lock in hand the call would run normally and the checks below would mean
    // nothing, so the test stops here.
    ASSERT_TRUE(other.held());
    ClearRcRecord();
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KVLIBNetService(0x4, 3, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_BUSY);
    EXPECT_TRUE(RcRecord().empty());
}

TEST_F(ServiceControl, FtpRow)
{
    {
        // Two processes with one name: a search that stopped at the first match would leave the
        // second without its signal.
        NamedDaemon a("ftpd"), b("ftpd");
        ClearRcRecord();
        // Reload goes first, as the stop that follows ends both daemons.
        EXPECT_EQ(KVLIBNetService(0x10, 4, nullptr), 0x8);
        EXPECT_EQ(a.Hups(1) + b.Hups(1), 2);
        EXPECT_EQ(KVLIBNetService(0x10, 1, nullptr), 0x8);
        EXPECT_TRUE(a.Ended());
        EXPECT_TRUE(b.Ended());
        // Asked after Ended has reaped both, so no zombie is left that could still count as a
        // process.
        EXPECT_EQ(KVLIBCIsProcAlive("ftpd"), 0);
    }
    ClearRcRecord();
    EXPECT_EQ(KVLIBNetService(0x10, 2, nullptr), 0x8);
    EXPECT_EQ(KVLIBNetService(0x10, 3, nullptr), 0x8);
    // The second line comes from the restart, which runs the script for the start half and has no
    // script line for the stop half.
    EXPECT_EQ(RcRecord(), (std::vector<std::string>{"S99ftpd.sh start", "S99ftpd.sh start"}));
    // Switched off: nothing runs and nothing counts but the stop.
    WriteFile("/etc/kivoinfo.conf", "runftpd=\"no\"\n");
    ClearRcRecord();
    NamedDaemon c("ftpd");
    EXPECT_EQ(KVLIBNetService(0x10, 4, nullptr), 0);
    EXPECT_EQ(KVLIBNetService(0x10, 2, nullptr), 0);
    EXPECT_EQ(KVLIBNetService(0x10, 3, nullptr), 0);
    EXPECT_TRUE(RcRecord().empty());
    // Waits a full second for a HUP that must not come, although a process with the right name is
    // running.
    EXPECT_EQ(c.Hups(0), 0);
    EXPECT_EQ(KIVOServiceFTPIsEnabled(), 0);
    WriteFile("/etc/kivoinfo.conf", "runftpd=\"YES\"\n");
    // The switch value is matched without regard to case.
    EXPECT_EQ(KIVOServiceFTPIsEnabled(), 1);
    // The file services together.
    ClearRcRecord();
    // Masked to the FTP, NFS and SFTP bits, so further bits in the result do not matter here.
    EXPECT_EQ(KIVOServiceFileServicesReload() & (0x8 | 0x40000 | 0x10000000), 0x8 | 0x40000 | 0x10000000);
}

TEST(KillByName, EndsEveryProcessAndGivesUpOnTheUnkillable)
{
    {
        NamedDaemon a("zzvictim"), b("zzvictim");
        EXPECT_EQ(KIVOServiceKillByName("zzvictim"), 0);
        EXPECT_TRUE(a.Ended());
        EXPECT_TRUE(b.Ended());
    }
    // No process of that name counts as success, since there is nothing left to end.
    EXPECT_EQ(KIVOServiceKillByName("zznothing"), 0);
    // A kernel thread ignores SIGKILL: the passes are bounded, so the call
    // returns (an endless one would hang the test).
    int pid;
    // Inside a container with its own process list the kernel thread is not visible, and the last
    // part cannot be tried there.
    if (KVLIBCPs("[kthreadd]", &pid, 1) != 1)
        GTEST_SKIP() << "no kernel thread visible here";
    KVLIBCErrSetCode(0);
    // Finding the process still there after the last pass is a failure with its own error code,
    // unlike the empty search above.
    EXPECT_EQ(KIVOServiceKillByName("[kthreadd]"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_KILL_FAILED);
}

}  // namespace
