// The program as its callers start it: options, roads and exit codes that the
// entry decides itself. The updater runs from a copy in a package folder.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"

using kivo::test::ReadFile;
using kivo::test::WriteFile;

namespace {

const std::string kPkg = "/volume1/upd@te";

struct Result {
    int status;
    std::string out;
};

// Runs the updater copied into the package folder, from "/", with argv0 as
// given (the entry finds its package through it); output and errors in out.
Result RunUpdater(const std::string& args, const std::string& argv0 = kPkg + "/updater")
{
    std::vector<std::string> words{argv0};
    for (size_t p = 0; p < args.size();) {
        size_t q = args.find(' ', p);
        if (q == std::string::npos)
            q = args.size();
        if (q > p)
            words.push_back(args.substr(p, q - p));
        p = q + 1;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, ""};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        if (chdir("/") != 0)
            _exit(126);
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execv((kPkg + "/updater").c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    Result r{-1, ""};
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace

class Entry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kivo::test::Run("mkdir -p '" + kPkg + "' && cp " + kivo::test::BuildDir() + "/updater '" +
                      kPkg + "/updater'"),
                  0);
        unlink("/tmp/update.progress");
        WriteFile("/var/log/kivoupdate.log", "");
        kivo::test::ClearSyslog();
    }
    static std::string Progress() { return ReadFile("/tmp/update.progress"); }
    static std::string Log() { return ReadFile("/var/log/kivoupdate.log"); }
};

TEST_F(Entry, HelpPrintsUsageAfterTheStartRecords)
{
    for (const char* args : {"-h", "-g -h", "-h -q"}) {
        unlink("/tmp/update.progress");
        Result r = RunUpdater(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(Progress(), "A:0:      ");
        std::vector<std::string> lines;
        for (size_t p = 0, q; (q = r.out.find('\n', p)) != std::string::npos; p = q + 1)
            lines.push_back(r.out.substr(p, q - p));
        ASSERT_EQ(lines.size(), 8u) << r.out;
        EXPECT_EQ(lines[1],
                  "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start]"
                  "[-p version file]] [-d vol]");
        EXPECT_EQ(lines[2], " -g: for group update");
        EXPECT_EQ(lines[4], " -p: version file path for '-c' option ");
        EXPECT_EQ(lines[7], " -d: specify an upd@ter path and check version of system on disk.");
    }
    EXPECT_NE(Log().find("\tStart of the update...\n"), std::string::npos);
    EXPECT_TRUE(kivo::test::SyslogContains("Start of the updater..."));
}

TEST_F(Entry, BadOptionsEndWith255AfterTheStartRecords)
{
    const std::string tooLong(40, 'v');
    struct Case {
        std::string args;
        std::string logged;
    } cases[] = {
        {"-q", "updater: invalid option [?]"},
        {"-v", "updater: invalid option [?]"},  // a missing argument
        {"-v /" + tooLong, "too long"},         // would be cut to another path
        {"-r /" + tooLong, "too long"},
        {"-d /" + tooLong, "too long"},
        {"-p /" + std::string(200, 'p') + " -c all", "too long"},
    };
    for (const auto& c : cases) {
        unlink("/tmp/update.progress");
        kivo::test::ClearSyslog();
        EXPECT_EQ(RunUpdater(c.args).status, 255) << c.args;
        EXPECT_EQ(Progress(), "A:0:      ") << c.args;
        EXPECT_TRUE(kivo::test::SyslogContains(c.logged)) << c.args;
    }
}

TEST_F(Entry, ConfigurationRoadNeedsVersionFile)
{
    EXPECT_EQ(RunUpdater("-c before_service_start").status, 255);
    EXPECT_EQ(Progress(), "A:0:      ");
}

TEST_F(Entry, CheckRoadRefusedOutsideTheNetworkInstaller)
{
    ASSERT_EQ(kivo::test::Run("mkdir -p /initrd"), 0);
    EXPECT_EQ(RunUpdater("-d " + kPkg + " -c all -p /etc.defaults/VERSION").status, 255);
    EXPECT_TRUE(kivo::test::SyslogContains("Bad parameters: is network install: 0"));
    EXPECT_EQ(Progress(), "A:0:      ");
}

TEST_F(Entry, BareProgramNameUsesTheVolumesPackageFolder)
{
    // "updater" alone means "<volume>/upd@te"; /volume9 has none.
    Result r = RunUpdater("-g -v /volume9", "updater");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(kivo::test::SyslogContains("fail to chdir"));
    EXPECT_EQ(Progress(), "A:-3:      ");
    EXPECT_NE(Log().find("\tFailed to accomplish the update! (errno = 3)\n"), std::string::npos);
}

TEST_F(Entry, FlashDriverBufferFailureIsCode23)
{
    WriteFile("/.devsim/sim/syscall405", "EBUSY\n");
    WriteFile("/etc/kivoinfo.conf", "eth0_mtu=\"1500\"\n");
    Result r = RunUpdater("-g");
    unlink("/.devsim/sim/syscall405");
    EXPECT_EQ(r.status, 23);
    EXPECT_EQ(Progress(), "A:-23:      ");
    EXPECT_NE(ReadFile("/tmp/update.message").find("Please reboot the system and upgrade immediately."),
              std::string::npos);
    EXPECT_NE(Log().find("Failed to accomplish the update! (errno = 23)"), std::string::npos);
}

// As root every folder is open to the updater; without the two capabilities
// that override folder permissions, an unreadable starting folder ends the
// run at once with code 1, before anything is taken that needs giving back.
TEST_F(Entry, UnreadableStartingFolderIsCode1)
{
    kivo::test::RemoveAll("/tmp/start");
    ASSERT_EQ(kivo::test::Run("mkdir -p /tmp/start"), 0);
    const int status = kivo::test::Run(
        "cd /tmp/start && chmod 000 /tmp/start && setpriv --bounding-set "
        "-dac_override,-dac_read_search " + kPkg + "/updater -g >/dev/null 2>&1");
    chmod("/tmp/start", 0755);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Progress(), "A:-1:      ");
    EXPECT_NE(Log().find("Failed to accomplish the update! (errno = 1)"), std::string::npos);
    EXPECT_TRUE(kivo::test::SyslogContains("fail to open current directory. errno=13"));
}
