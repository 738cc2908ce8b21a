// The version and model gates of the upgrade run and of the disk check.
#include <gtest/gtest.h>

#include "checks/checks.h"
#include "progress/progress.h"
#include "tests/support/devroot.h"

namespace {

using namespace kivo::test;

// Both records carry the same version fields; the package's sizes stay small.
template <typename Record>
Record Version(int major, int minor, int build, const char* unique, int phase)
{
    // Starts from zero so that fields not set below, such as the sizes of a package, have a
    // defined value.
    Record r{};
    snprintf(r.szUnique, sizeof r.szUnique, "%s", unique);
    r.major = major;
    r.minor = minor;
    // The same rule the file readers follow: 3.99 becomes 399 and 4.1 becomes 401.
    r.firmware = major * 100 + minor % 100;
    r.buildphase = phase;
    r.buildnumber = build;
    return r;
}

UPDT_SYSTEM_VERSION System(int major, int minor, int build, const char* unique = "kivo_ppc_a")
{
    // Systems get build phase 1 and packages phase 2, so a log line that mixed up the two records
    // would show.
    return Version<UPDT_SYSTEM_VERSION>(major, minor, build, unique, 1);
}

UPDT_PATCH_VERSION Package(int major, int minor, int build, const char* unique = "kivo_ppc_a")
{
    auto p = Version<UPDT_PATCH_VERSION>(major, minor, build, unique, 2);
    // Small positive sizes, as a package that was read successfully would have.
    p.extractsize = 1;
    p.packageextractsize = 1;
    return p;
}

// One pair of versions with the way the gate is called and the outcome expected.
struct GateCase {
    const char* what;
    UPDT_SYSTEM_VERSION sys;
    UPDT_PATCH_VERSION pkg;
    // Nonzero skips the firmware step gate, but not the test for major 1.
    int netInstall;
    // 0 is the upgrade run, which wants a strictly higher build; 1 is the disk check, which also
    // takes an equal one.
    int mode;
    int code;  // 0: passes
    const char* message;  // "extramsg" written, or nullptr
};

TEST(VersionGate, BuildsMajorsAndFirmwareSteps)
{
    // The step message depends on how old the system is: 2.0 is sent to 2.2 first, while 2.1, 3.2
    // and 3.99 are sent to 4.0. The row with system 1.9 sets netInstall, so the step gate is out
    // of play and 13 comes from the major version.
    const GateCase cases[] = {
        {"newer build", System(4, 2, 3000), Package(4, 3, 3001), 0, 0, 0, nullptr},
        {"equal build, upgrade run", System(4, 2, 3000), Package(4, 2, 3000), 0, 0, 10, nullptr},
        {"equal build, disk check", System(4, 2, 3000), Package(4, 2, 3000), 1, 1, 0, nullptr},
        {"older build, disk check", System(4, 2, 3000), Package(4, 2, 2999), 1, 1, 10, nullptr},
        {"older build, upgrade run", System(4, 2, 3000), Package(4, 3, 2999), 0, 0, 10, nullptr},
        {"system major 1", System(1, 9, 100), Package(4, 2, 3000), 1, 0, 13, nullptr},
        {"package major 1", System(4, 2, 100), Package(1, 9, 3000), 0, 0, 13, nullptr},
        {"running 4.1 passes the step gate", System(4, 1, 100), Package(4, 2, 3000), 0, 0, 0,
         nullptr},
        {"running 3.2 needs 4.0 first", System(3, 2, 100), Package(4, 2, 3000), 0, 0, 20,
         "Please upgrade to QEL 4.0 first."},
        {"running 2.1 needs 4.0 first", System(2, 1, 100), Package(4, 2, 3000), 0, 0, 20,
         "Please upgrade to QEL 4.0 first."},
        {"running 2.0 needs 2.2 first", System(2, 0, 100), Package(4, 2, 3000), 0, 0, 20,
         "Please upgrade to QEL 2.2 first."},
        {"running 3.99 is firmware 399", System(3, 99, 100), Package(4, 2, 3000), 0, 0, 20,
         "Please upgrade to QEL 4.0 first."},
        {"step gate skipped in the network installer", System(3, 2, 100), Package(4, 2, 3000), 1,
         0, 0, nullptr},
    };
    for (const auto& c : cases) {
        // A message left by the previous row would otherwise break the rows that expect none.
        RemoveAll(SZF_UPDT_MESSAGE);
        int code = 0;
        const int rc = CheckPatchVersion(&c.sys, &c.pkg, c.netInstall, c.mode, &code);
        EXPECT_EQ(rc, c.code == 0 ? 0 : -1) << c.what;
        // The code is compared on refusal only; for a pass the return value decides.
        if (c.code != 0) {
            EXPECT_EQ(code, c.code) << c.what;
        }
        // Only the step gate writes a message for the user. Refusals with 10 or 13 must leave the
        // file absent, as a pass does.
        if (c.message)
            EXPECT_EQ(ReadFile(SZF_UPDT_MESSAGE), std::string("extramsg=\"") + c.message + "\"\n")
                << c.what;
        else
            EXPECT_FALSE(FileExists(SZF_UPDT_MESSAGE)) << c.what;
    }
}

TEST(VersionGate, PassingGateLogsTheUpgradeLine)
{
    RemoveAll(SZF_UPDT_LOG);
    ClearSyslog();
    const auto sys = System(4, 1, 1150);
    const auto pkg = Package(4, 2, 1300);
    int code = 0;
    ASSERT_EQ(CheckPatchVersion(&sys, &pkg, 0, 0, &code), 0);
    // The order is major, minor, phase, build: 4.1 with phase 1 and build 1150 gives 4.1.1.1150.
    EXPECT_NE(ReadFile(SZF_UPDT_LOG).find("\tUpgrade from version 4.1.1.1150 to version 4.2.2.1300\n"),
              std::string::npos);
    EXPECT_TRUE(SyslogContains("orgBuildNumber = 1150, newBuildNumber=1300"));
}

TEST(VersionGate, RefusedGateLeavesTheUpdateLogAlone)
{
    RemoveAll(SZF_UPDT_LOG);
    const auto sys = System(4, 2, 1300);
    // The same build as the system, which the upgrade run refuses.
    const auto pkg = Package(4, 2, 1300);
    int code = 0;
    ASSERT_EQ(CheckPatchVersion(&sys, &pkg, 0, 0, &code), -1);
    EXPECT_FALSE(FileExists(SZF_UPDT_LOG));
}

TEST(VersionGate, BadArguments)
{
    const auto sys = System(4, 2, 1);
    // Build 2 over build 1 would pass, so each -1 below is due to the bad argument.
    const auto pkg = Package(4, 2, 2);
    int code = 0;
    EXPECT_EQ(CheckPatchVersion(nullptr, &pkg, 0, 0, &code), -1);
    EXPECT_EQ(CheckPatchVersion(&sys, nullptr, 0, 0, &code), -1);
    EXPECT_EQ(CheckPatchVersion(&sys, &pkg, 0, 0, nullptr), -1);
    // Modes other than 0 and 1 are refused.
    EXPECT_EQ(CheckPatchVersion(&sys, &pkg, 0, 2, &code), -1);
    // Bad arguments return -1 without setting a code.
    EXPECT_EQ(code, 0);
}

TEST(ModelGate, IdentifiersComparedWithoutCase)
{
    struct Case {
        const char* sys;
        const char* pkg;
        int rc;
    };
    // Fills the model field to the 32 characters a package's model is cut to. It must outlive the
    // table, which holds bare pointers into it.
    const std::string long1 = std::string(32, 'a');
    const Case cases[] = {
        {"kivo_powerpc_nas4", "kivo_powerpc_nas4", 0},
        {"KIVO_PowerPC_NAS4", "kivo_powerpc_nas4", 0},
        {"kivo_powerpc_nas4", "kivo_powerpc_nas4_junior", -1},
        {"kivo_powerpc_nas4", "kivo_88f6281_nas4", -1},
        {"", "kivo_powerpc_nas4", -1},
        {long1.c_str(), long1.c_str(), 0},
    };
    // The longer "_junior" name shows that a matching beginning is not enough, and an empty system
    // model matches no named package.
    for (const auto& c : cases) {
        const auto sys = System(4, 2, 1, c.sys);
        const auto pkg = Package(4, 2, 2, c.pkg);
        EXPECT_EQ(CheckPatchUnique(&sys, &pkg), c.rc) << c.sys << " / " << c.pkg;
    }
    ClearSyslog();
    const auto sys = System(4, 2, 1, "kivo_a");
    const auto pkg = Package(4, 2, 2, "kivo_b");
    EXPECT_EQ(CheckPatchUnique(&sys, &pkg), -1);
    // The log names both models, the system's first, so a swapped pair would be noticed.
    EXPECT_TRUE(SyslogContains("Org Unique = [kivo_a], New Unique=[kivo_b]"));
    EXPECT_EQ(CheckPatchUnique(nullptr, &pkg), -1);
}

}  // namespace
