/*
 * Installs small shell scripts in the plug-in folders and checks how the library admits them, runs
 * them in the pre and post phases, hands them arguments through the environment and ends slow
 * ones. The usual path is KIVOPluginInit, the SetArg calls, KIVOPluginAction and KIVOPluginExit,
 * in that order on one record. What happened is read back from /tmp/plugins.log and the
 * environment dumps the scripts leave. Those paths are fixed and shared, so the fixture clears
 * them before a test, and two tests must not run at the same time.
 */
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_plugin.h"
#include "kvlib_error.h"

using namespace kivo::test;

namespace {

// A plug-in that prints its version and appends "NAME PHASE" and, with
// dumpEnv, its environment to /tmp/plugins.log.
std::string Plugin(const std::string& version, const std::string& extra = {})
{
    return "#!/bin/sh\n"
           "if [ \"$1\" = --sdk-mod-ver ]; then " +
           (version.empty() ? std::string(":") : "echo '" + version + "'") +
           "; exit 0; fi\n" + extra + "echo \"${0##*/} $1\" >> /tmp/plugins.log\n";
}

void Put(const std::string& path, const std::string& body, mode_t mode = 0755)
{
    WriteFile(path, body, mode);
    // chmod is not cut by the umask, so a mode such as 0775 really keeps its group write bit.
    chmod(path.c_str(), mode);
}

// A missing log gives an empty list, so callers can use Log().empty() to say that no plug-in got
// to its last line. Text after the last newline is dropped.
std::vector<std::string> Log()
{
    std::vector<std::string> out;
    if (!FileExists("/tmp/plugins.log"))
        return out;
    const std::string t = ReadFile("/tmp/plugins.log");
    for (size_t pos = 0, nl; (nl = t.find('\n', pos)) != std::string::npos; pos = nl + 1)
        out.push_back(t.substr(pos, nl - pos));
    return out;
}

// Copies the admitted paths out of the record in list order. A null pList counts as an empty list,
// so it can be called on a record that admitted nothing.
std::vector<std::string> Names(const PLUGIN_COMMON_DATA& d)
{
    std::vector<std::string> out;
    for (int i = 0; d.pList && i < d.pList->nItem; ++i)
        out.push_back(KVLIBCSzListGet(d.pList, i));
    return out;
}

class Plugins : public testing::Test {
protected:
    // Removes both the folders and the output files: a plug-in left from an earlier test would be
    // admitted again, and an old log would pass for a new run.
    void SetUp() override
    {
        RemoveAll("/usr/libexec/grp_evt");
        RemoveAll("/usr/local/libexec/grp_evt");
        RemoveAll("/usr/libexec/share_evt");
        RemoveAll("/tmp/plugins.log");
        RemoveAll("/tmp/plugin.env.--pre");
        RemoveAll("/tmp/plugin.env.--post");
    }
};

// Written by the SIGCHLD handler and read by the test body, which is why it is volatile
// sig_atomic_t.
volatile sig_atomic_t g_children = 0;

TEST_F(Plugins, NoFoldersRunNothing)
{
    // Every child that ends tells us so: with nothing installed no child is made.
    struct sigaction count {}, old {};
    count.sa_handler = [](int) { g_children = g_children + 1; };
    sigaction(SIGCHLD, &count, &old);
    // Zeroed only after the handler is in place, so the count covers the whole life of the first
    // record, from init to the last phase.
    g_children = 0;
    PLUGIN_COMMON_DATA d;
    ASSERT_EQ(KIVOPluginInit("group", "grp_evt", &d), 0);
    EXPECT_EQ(d.blInit, 1);
    EXPECT_TRUE(Names(d).empty());
    ASSERT_EQ(KIVOPluginSetArg(&d, "GROUP_NAME", "staff"), 0);
    EXPECT_EQ(KIVOPluginAction(PLUGIN_PHASE_PRE, &d), 0);
    EXPECT_EQ(KIVOPluginAction(PLUGIN_PHASE_POST, &d), 0);
    EXPECT_EQ(g_children, 0);
    EXPECT_EQ(KIVOPluginExit(&d), 0);
    EXPECT_TRUE(Log().empty());

    // The same phase with one plug-in does start its child.
    Put("/usr/libexec/grp_evt/v10", Plugin("1.0"));
    ASSERT_EQ(KIVOPluginInit("group", "grp_evt", &d), 0);
    // Zeroed again after the init, so that what is counted here is the child of the phase and not
    // one started to ask the version.
    g_children = 0;
    EXPECT_EQ(KIVOPluginAction(PLUGIN_PHASE_PRE, &d), 0);
    // Pending SIGCHLDs can merge into one, so only "more than none" is asked, not an exact number.
    EXPECT_GT(g_children, 0);
    KIVOPluginExit(&d);
    // Puts the previous handling back, since a signal handler belongs to the process and would
    // outlive this test.
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"v10 --pre"}));
}

// With the module "group", 1.0 is admitted, also with words after it ("1.0 beta") or inside blanks
// and quotes. Versions 1.1 and 2.0, no output and a bare word are refused, as are a group-writable
// file and one not owned by root. Files in a subfolder are not looked for.
TEST_F(Plugins, AdmissionByVersionAndOwnership)
{
    const std::string dir = "/usr/libexec/grp_evt/";
    Put(dir + "v10", Plugin("1.0"));
    Put(dir + "v11", Plugin("1.1"));
    Put(dir + "v20", Plugin("2.0"));
    Put(dir + "silent", Plugin(""));
    Put(dir + "word", Plugin("version"));
    Put(dir + "beta", Plugin("1.0 beta"));
    Put(dir + "quoted", Plugin("  \"1.0\"  "));
    Put(dir + "groupwritable", Plugin("1.0"), 0775);
    Put(dir + "notroot", Plugin("1.0"));
    // The owner is changed after the file is written. Giving a file away needs root, so the test
    // has to run as root.
    ASSERT_EQ(chown((dir + "notroot").c_str(), 1000, 1000), 0);
    Put(dir + "sub/inner", Plugin("1.0"));
    Put("/usr/local/libexec/grp_evt/local", Plugin("1.0"));

    PLUGIN_COMMON_DATA d;
    ASSERT_EQ(KIVOPluginInit("group", "grp_evt", &d), 0);
    std::vector<std::string> names = Names(d);
    // Sorted because the order inside one folder is not part of what is checked; the order between
    // the two folders is checked on the unsorted list below.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{dir + "beta", dir + "quoted", dir + "v10",
                                               "/usr/local/libexec/grp_evt/local"}));
    // The system folder comes first.
    EXPECT_EQ(Names(d).back(), "/usr/local/libexec/grp_evt/local");
    ASSERT_EQ(KIVOPluginAction(PLUGIN_PHASE_PRE, &d), 0);
    std::vector<std::string> ran = Log();
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{"beta --pre", "local --pre", "quoted --pre", "v10 --pre"}));
    KIVOPluginExit(&d);

    // The share module needs interface 2.0.
    ASSERT_EQ(KIVOPluginInit("share", "grp_evt", &d), 0);
    EXPECT_EQ(Names(d), (std::vector<std::string>{dir + "v20"}));
    KIVOPluginExit(&d);

    // A folder others may write to is not trusted at all.
    chmod("/usr/libexec/grp_evt", 0777);
    // The plug-ins of the open folder drop out although their own modes did not change, while the
    // second folder is still served. The init itself still succeeds.
    ASSERT_EQ(KIVOPluginInit("group", "grp_evt", &d), 0);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"/usr/local/libexec/grp_evt/local"}));
    KIVOPluginExit(&d);
}

// Dumps the environment once per phase. $1 is the phase argument, so the dumps land in
// /tmp/plugin.env.--pre and /tmp/plugin.env.--post.
TEST_F(Plugins, EnvironmentOfBothPhases)
{
    Put("/usr/libexec/grp_evt/dump",
        Plugin("1.0", "env | sort > /tmp/plugin.env.$1\n"));
    // Set in the test's own environment to show that a plug-in gets a built environment and not
    // the caller's.
    setenv("CALLER_SECRET", "x", 1);
    PLUGIN_COMMON_DATA d;
    ASSERT_EQ(KIVOPluginInit("group", "grp_evt", &d), 0);
    // The null entry keeps its place: IFNAME_NUM is 3, "a" is IFNAME_1, "c" is IFNAME_3, and
    // IFNAME_2 is not set at all.
    const char* names[] = {"a", nullptr, "c"};
    ASSERT_EQ(KIVOPluginSetArgList(&d, "IFNAME", names, 3), 0);
    ASSERT_EQ(KIVOPluginSetArg(&d, "GROUP_NAME", "staff"), 0);
    ASSERT_EQ(KIVOPluginSetArgInt(&d, "RESULT", 0), 0);
    ASSERT_EQ(KIVOPluginAction(PLUGIN_PHASE_PRE, &d), 0);
    // The same record serves both phases. Setting a name again changes what the post phase sees,
    // here RESULT from 0 to -1 and GROUP_NAME from staff to staff2.
    ASSERT_EQ(KIVOPluginSetArgInt(&d, "RESULT", -1), 0);
    ASSERT_EQ(KIVOPluginSetArg(&d, "GROUP_NAME", "staff2"), 0);
    ASSERT_EQ(KIVOPluginAction(PLUGIN_PHASE_POST, &d), 0);
    KIVOPluginExit(&d);
    unsetenv("CALLER_SECRET");

    const std::string path =
        "PATH=/sbin:/bin:/usr/sbin:/usr/bin:/usr/kivo/sbin:/usr/kivo/bin:/usr/local/sbin:/usr/local/bin\n";
    const std::string pre = ReadFile("/tmp/plugin.env.--pre");
    // The newline at the end of the wanted text pins the whole value: "GROUP_NAME=staff\n" would
    // not match staff2.
    for (const char* want : {"IFNAME_NUM=3\n", "IFNAME_1=a\n", "IFNAME_3=c\n", "GROUP_NAME=staff\n",
                             "RESULT=0\n"})
        EXPECT_NE(pre.find(want), std::string::npos) << want << pre;
    EXPECT_NE(pre.find(path), std::string::npos) << pre;
    EXPECT_EQ(pre.find("IFNAME_2"), std::string::npos) << pre;
    EXPECT_EQ(pre.find("CALLER_SECRET"), std::string::npos) << pre;
    const std::string post = ReadFile("/tmp/plugin.env.--post");
    EXPECT_NE(post.find("RESULT=-1\n"), std::string::npos) << post;
    EXPECT_NE(post.find("GROUP_NAME=staff2\n"), std::string::npos) << post;
}

// A batch of users passes thousands of arguments: each reaches the plug-in
// once, an argument named PATH replaces the search path, and a name no
// environment can hold fails the phase before any plug-in runs.
TEST_F(Plugins, ThousandsOfArgumentsAndNamesTheEnvironmentRefuses)
{
    Put("/usr/libexec/grp_evt/dump", Plugin("1.0", "env > /tmp/plugin.env.$1\n"));
    constexpr int kArgs = 6000;
    // The plug-in is asked its version and run within two seconds each, which
    // a busy machine can take to start a shell (and a program with 6,000
    // variables): one not admitted, or ended before its last line, is tried again.
    PLUGIN_COMMON_DATA d{};
    // The log line is the script's last command, so once the log has a line the dump before it is
    // complete. That makes the log the right thing to wait for, not the dump file.
    for (int run = 0; run < 10 && Log().empty(); ++run) {
        if (run > 0)
            KIVOPluginExit(&d);
        // Drops a dump cut short in an earlier round, so that the counts below come from one run
        // only.
        RemoveAll("/tmp/plugin.env.--pre");
        ASSERT_EQ(KIVOPluginInit("group", "grp_evt", &d), 0);
        // The arguments are set again in each round because they belong to the record that the
        // exit above has ended.
        for (int i = 1; i <= kArgs; ++i)
            ASSERT_EQ(KIVOPluginSetArg(&d, ("USER_NAME_" + std::to_string(i)).c_str(), ("u" + std::to_string(i)).c_str()),
                      0);
        ASSERT_EQ(KIVOPluginSetArg(&d, "PATH", "/bin:/usr/bin"), 0);
        ASSERT_EQ(KIVOPluginAction(PLUGIN_PHASE_PRE, &d), 0);
    }
    const std::string env = ReadFile("/tmp/plugin.env.--pre");
    int users = 0, paths = 0;
    for (size_t pos = 0, nl; (nl = env.find('\n', pos)) != std::string::npos; pos = nl + 1) {
        const std::string line = env.substr(pos, nl - pos);
        // rfind with position 0 tests for a prefix, and the resulting bool adds 0 or 1.
        users += line.rfind("USER_NAME_", 0) == 0;
        paths += line.rfind("PATH=", 0) == 0;
    }
    EXPECT_EQ(users, kArgs);
    EXPECT_EQ(paths, 1);
    EXPECT_NE(env.find("\nUSER_NAME_4321=u4321\n"), std::string::npos);
    EXPECT_NE(env.find("PATH=/bin:/usr/bin\n"), std::string::npos);

    // SetArg takes the name, and it is the phase that fails. The missing post dump and the single
    // log line show that the plug-in was not started.
    ASSERT_EQ(KIVOPluginSetArg(&d, "A=B", "x"), 0);
    EXPECT_EQ(KIVOPluginAction(PLUGIN_PHASE_POST, &d), -1);
    EXPECT_FALSE(FileExists("/tmp/plugin.env.--post"));
    EXPECT_EQ(Log(), (std::vector<std::string>{"dump --pre"}));
    KIVOPluginExit(&d);
}

// "slow" answers its probe at once, since the sleep comes after the probe branch, so it is
// admitted and then hangs in the pre phase. "after" lives in the second folder and therefore runs
// behind it.
TEST_F(Plugins, SlowPluginsAreEndedAndTheNextStillRuns)
{
    Put("/usr/libexec/grp_evt/slow", Plugin("1.0", "[ \"$1\" = --pre ] && sleep 120\n"));
    // Hangs in its probe: not admitted, and the init does not wait for it.
    Put("/usr/libexec/grp_evt/hang", "#!/bin/sh\nsleep 120\necho 1.0\n");
    Put("/usr/local/libexec/grp_evt/after", Plugin("1.0"));
    PLUGIN_COMMON_DATA d;
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(KIVOPluginInit("group", "grp_evt", &d), 0);
    // Half of the script's 120 second sleep: far above the library's limit even on a busy machine,
    // yet too short if the sleep were waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
    EXPECT_EQ(Names(d).size(), 2u);
    t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(KIVOPluginAction(PLUGIN_PHASE_PRE, &d), 0);
    const auto took = std::chrono::steady_clock::now() - t0;
    // Slightly under the two second limit to allow for timer rounding. A shorter time would mean
    // the slow plug-in was not given its full time.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(60));
    // "slow" logs only after its sleep, so its missing line shows it was ended before that, while
    // the phase still returned 0.
    EXPECT_EQ(Log(), (std::vector<std::string>{"after --pre"}));
    KIVOPluginExit(&d);
}

TEST_F(Plugins, CallersErrorCodeAndRecordLifecycle)
{
    Put("/usr/libexec/grp_evt/v10", Plugin("1.0"));
    // A marker error that has to survive every call below, failed ones included: code, file and
    // line are compared at the end.
    KVLIBCErrSet(0x4200, "caller.cpp", 7);
    PLUGIN_COMMON_DATA d;
    // A failed init still leaves a usable record: the phase then does nothing and returns 0, and
    // the exit may be called twice.
    EXPECT_EQ(KIVOPluginInit("nosuchmodule", "grp_evt", &d), -1);
    EXPECT_EQ(d.blInit, 0);
    EXPECT_EQ(KIVOPluginAction(PLUGIN_PHASE_PRE, &d), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(KIVOPluginExit(&d), 0);
    EXPECT_EQ(KIVOPluginExit(&d), 0);
    EXPECT_EQ(d.pList, nullptr);
    EXPECT_EQ(d.pArgs, nullptr);
    EXPECT_EQ(KIVOPluginInit(nullptr, "grp_evt", &d), -1);
    EXPECT_EQ(KIVOPluginInit("group", "grp_evt", nullptr), -1);
    ASSERT_EQ(KIVOPluginInit("group", "grp_evt", &d), 0);
    // Bad input is refused with -1, and the refused arguments do not spoil the record: the valid
    // post phase that follows still runs v10.
    EXPECT_EQ(KIVOPluginAction(3, &d), -1);
    EXPECT_EQ(KIVOPluginAction(PLUGIN_PHASE_POST, nullptr), -1);
    EXPECT_EQ(KIVOPluginSetArg(&d, "", "x"), -1);
    EXPECT_EQ(KIVOPluginSetArg(&d, "A", nullptr), -1);
    EXPECT_EQ(KIVOPluginAction(PLUGIN_PHASE_POST, &d), 0);
    EXPECT_EQ(KIVOPluginExit(&d), 0);
    EXPECT_EQ(KIVOPluginExit(nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), 0x4200);
    EXPECT_STREQ(KVLIBCErrGetFile(), "caller.cpp");
    EXPECT_EQ(KVLIBCErrGetLine(), 7);
    EXPECT_EQ(Log(), (std::vector<std::string>{"v10 --post"}));
}

}  // namespace
