// The program as its callers start it: options, roads and exit codes that the
// entry decides itself. The updater runs from a copy in a package folder.
#include <fcntl.h>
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

// The last part must stay "upd@te", the folder name that the updater itself adds to a volume when
// it is started by its bare name.
const std::string kPkg = "/volume1/upd@te";

// status is the exit code, or -1 when the pipe could not be made or the program did not exit
// normally, for instance when a signal ended it.
struct Result {
    int status;
    std::string out, err;  // standard output and standard error
};

// Runs the updater copied into the package folder, from "/", with argv0 as
// given (the entry finds its package through it).
Result RunUpdater(const std::string& args, const std::string& argv0 = kPkg + "/updater")
{
    // The first word is only what the program sees as its own name; execv below always starts the
    // copy in the package folder, whatever argv0 says.
    std::vector<std::string> words{argv0};
    // Splits at spaces and skips empty pieces, with no quoting, so no argument can hold a space.
    // "-g -v /volume9" gives "-g", "-v" and "/volume9".
    for (size_t p = 0; p < args.size();) {
        size_t q = args.find(' ', p);
        if (q == std::string::npos)
            q = args.size();
        if (q > p)
            words.push_back(args.substr(p, q - p));
        // After the last word q is args.size(), so p ends one past it and the loop stops.
        p = q + 1;
    }
    // With standard error in a file, the parent has just one pipe to drain, and the child cannot
    // block on a second one that nobody reads.
    const std::string errFile = "/tmp/updater.stderr";
    // Removed first so that text from an earlier run cannot be taken for this one's.
    unlink(errFile.c_str());
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, "", ""};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        close(fds[0]);
        // 126 and 127 mark a failed start and differ from the exit codes these tests expect of the
        // updater.
        if (chdir("/") != 0)
            _exit(126);
        // The pointers lead into words, which stays unchanged until execv; the list must end with
        // a null pointer.
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execv((kPkg + "/updater").c_str(), argv.data());
        // Reached only when execv fails. _exit keeps the forked copy of the test program from
        // running its exit handlers and flushing output buffers it shares in content with the
        // parent.
        _exit(127);
    }
    // The parent must give up its own write end, or the read loop below would never see the end of
    // the output.
    close(fds[1]);
    Result r{-1, "", ""};
    char buf[4096];
    ssize_t n;
    // Drained before waitpid: a child that fills the pipe would otherwise wait for a reader while
    // the parent waits for the child.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // An exit code keeps only its low 8 bits, so a program that ends with -1 shows up here as 255.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // Read only after waitpid, when the program has ended and its messages are complete.
    r.err = ReadFile(errFile);
    return r;
}

// Only text closed by a newline counts as a line: "a\nb" gives just "a". A usage text whose last
// newline is missing therefore fails the comparisons.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t p = 0, q; (q = text.find('\n', p)) != std::string::npos; p = q + 1)
        lines.push_back(text.substr(p, q - p));
    return lines;
}

// What -h prints after its banner, the usage every command-line error ends with.
const std::vector<std::string> kUsage = {
    "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] "
    "[-d vol]",
    " -g: for group update",
    " -c: Do configuration upgrade",
    " -p: version file path for '-c' option ",
    " -v: specify an avaible volume for upgrade task.",
    " -x: decompress hda1.tgz to KivoUpgrade.tar, default to mv hda1.tgz to KivoUpgrade.tar.gz",
    " -d: specify an upd@ter path and check version of system on disk.",
};

// A command-line error on standard error: the reason, then the usage; nothing
// on standard output.
void ExpectCommandLineError(const Result& r, const std::string& reason, const std::string& args)
{
    EXPECT_EQ(r.out, "") << args;
    std::vector<std::string> lines = Lines(r.err);
    // Guards lines[0] and begin() + 1 below. ASSERT leaves only this helper, so the calling test
    // goes on to its next check.
    ASSERT_FALSE(lines.empty()) << args;
    EXPECT_EQ(lines[0], "updater: " + reason) << args;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), kUsage) << args;
}

}  // namespace

// Gives each test a fresh copy of the built updater and empty records. The log and syslog have to
// start empty because the tests search them for text, which an earlier test could have left there.
class Entry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test starts without its
        // updater.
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
    // "-h -q" shows that help ends the run before the invalid option after it is looked at.
    for (const char* args : {"-h", "-g -h", "-h -q"}) {
        unlink("/tmp/update.progress");
        Result r = RunUpdater(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(Progress(), "A:0:      ");
        std::vector<std::string> lines = Lines(r.out);
        // The banner and the 7 lines of kUsage make 8; the assertion also keeps begin() + 1 within
        // the list.
        ASSERT_EQ(lines.size(), 8u) << r.out;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), kUsage);
        EXPECT_EQ(r.err, "") << args;
    }
    // The log is not cleared between the three runs, so this asks only that at least one of them
    // wrote the record.
    EXPECT_NE(Log().find("\tStart of the update...\n"), std::string::npos);
    EXPECT_TRUE(kivo::test::SyslogContains("Start of the updater..."));
}

TEST_F(Entry, BadOptionsEndWith255AfterTheStartRecords)
{
    // With the slash in front the argument has 41 characters, over the limit of 31.
    const std::string tooLong(40, 'v');
    // The syslog line reads "[?]" both for an unknown option and for a missing argument; only the
    // text on standard error tells the two apart.
    struct Case {
        std::string args;
        std::string logged;
        std::string said;  // the reason on standard error
    } cases[] = {
        {"-q", "updater: invalid option [?]", "invalid option -q"},
        {"-g -v", "updater: invalid option [?]", "option -v needs an argument"},
        {"-v /" + tooLong, "too long", "the argument of -v is longer than 31 characters"},  // would be cut to another path
        {"-r /" + tooLong, "too long", "the argument of -r is longer than 31 characters"},
        {"-d /" + tooLong, "too long", "the argument of -d is longer than 31 characters"},
        {"-p /" + std::string(200, 'p') + " -c all", "too long",
         "the argument of -p is longer than 127 characters"},
    };
    for (const auto& c : cases) {
        unlink("/tmp/update.progress");
        // Several rows look for the same "too long", so a message left from the row before would
        // hide a missing one.
        kivo::test::ClearSyslog();
        Result r = RunUpdater(c.args);
        EXPECT_EQ(r.status, 255) << c.args;
        EXPECT_EQ(Progress(), "A:0:      ") << c.args;
        EXPECT_TRUE(kivo::test::SyslogContains(c.logged)) << c.args;
        ExpectCommandLineError(r, c.said, c.args);
    }
}

// The configuration road's own refusals are command-line errors too: each
// says why on standard error, as its syslog line does, and walks no step.
TEST_F(Entry, BadConfigurationParametersSayWhy)
{
    // One file has a buildnumber with a letter in it, the other has no buildnumber at all, so the
    // two refusals can be told apart.
    WriteFile("/tmp/version.bad", "buildnumber=\"12x\"\n");
    WriteFile("/tmp/version.none", "majorversion=\"4\"\n");
    struct Case {
        std::string args, logged, said;
    } cases[] = {
        {"-c Before_service_start -p /etc.defaults/VERSION", "bad parameters: Before_service_start",
         "unknown event \"Before_service_start\" (before_network_start, before_space_assemble, "
         "before_corvd_start, before_service_start or all)"},
        {"-c before_service_start -p /tmp/missing/VERSION",
         "failed to get buildnumber from /tmp/missing/VERSION",
         "cannot read the version file /tmp/missing/VERSION: No such file or directory"},
        {"-c all -p /tmp/version.none", "failed to get buildnumber from /tmp/version.none",
         "the version file /tmp/version.none holds no buildnumber"},
        {"-c all -p /tmp/version.bad", "bad original version number: 12x, event: all",
         "the buildnumber \"12x\" of /tmp/version.bad is not a build number"},
    };
    for (const auto& c : cases) {
        kivo::test::ClearSyslog();
        Result r = RunUpdater(c.args);
        EXPECT_EQ(r.status, 255) << c.args;
        EXPECT_TRUE(kivo::test::SyslogContains(c.logged)) << c.args;
        // This record belongs to a run that goes on to the upgrade steps; its absence shows that
        // the refusal came first.
        EXPECT_FALSE(kivo::test::SyslogContains("Original version number before upgrade")) << c.args;
        ExpectCommandLineError(r, c.said, c.args);
    }
}

TEST_F(Entry, ConfigurationRoadNeedsVersionFile)
{
    // The event is a valid one, so the missing -p is the only reason to refuse.
    Result r = RunUpdater("-c before_service_start");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(Progress(), "A:0:      ");
    EXPECT_TRUE(kivo::test::SyslogContains("bad parameters"));
    ExpectCommandLineError(r, "-c needs -p with the version file of the build the device came from", "-c");
}

TEST_F(Entry, CheckRoadRefusedOutsideTheNetworkInstaller)
{
    // An existing /initrd is what tells the updater that it is not in the network installer. The
    // -c and -p that follow do not rescue the run: the refusal of -d decides.
    ASSERT_EQ(kivo::test::Run("mkdir -p /initrd"), 0);
    Result r = RunUpdater("-d " + kPkg + " -c all -p /etc.defaults/VERSION");
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(kivo::test::SyslogContains("Bad parameters: is network install: 0"));
    ExpectCommandLineError(r, "-d works only in the network installer (here /initrd exists)", "-d");
    EXPECT_EQ(Progress(), "A:0:      ");
}

TEST_F(Entry, BareProgramNameUsesTheVolumesPackageFolder)
{
    // "updater" alone means "<volume>/upd@te"; /volume9 has none.
    Result r = RunUpdater("-g -v /volume9", "updater");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(kivo::test::SyslogContains("fail to chdir"));
    // Compared whole: a failure of the run itself gives its reason without the usage that follows
    // a command-line error.
    EXPECT_EQ(r.err, "updater: cannot change into the package folder /volume9/upd@te: No such file or directory\n");
    // One failure code appears in three forms: 3 as exit code, -3 in the progress file and "errno
    // = 3" in the log.
    EXPECT_EQ(Progress(), "A:-3:      ");
    EXPECT_NE(Log().find("\tFailed to accomplish the update! (errno = 3)\n"), std::string::npos);
}

TEST_F(Entry, FlashDriverBufferFailureIsCode23)
{
    WriteFile("/.devsim/sim/syscall405", "EBUSY\n");
    WriteFile("/etc/kivoinfo.conf", "eth0_mtu=\"1500\"\n");
    Result r = RunUpdater("-g");
    // Removed straight after the run, since the simulated answer would otherwise reach every later
    // run too.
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
    // The bounding set limits which capabilities a program started by root receives, so the
    // updater still runs as root but obeys the folder's mode 000. The shell enters the folder
    // before closing it.
    const int status = kivo::test::Run(
        "cd /tmp/start && chmod 000 /tmp/start && setpriv --bounding-set "
        "-dac_override,-dac_read_search " + kPkg + "/updater -g >/dev/null 2>&1");
    chmod("/tmp/start", 0755);
    EXPECT_EQ(status, 1);
    // A step of the shell command that fails could also end with status 1; the progress, log and
    // syslog checks show that the updater itself ran and failed.
    EXPECT_EQ(Progress(), "A:-1:      ");
    EXPECT_NE(Log().find("Failed to accomplish the update! (errno = 1)"), std::string::npos);
    // 13 is EACCES, permission denied.
    EXPECT_TRUE(kivo::test::SyslogContains("fail to open current directory. errno=13"));
}
