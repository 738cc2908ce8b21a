// The device-setting and package-file steps.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "step_fixture.h"
#include "steps/config_steps.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

const std::string kDeviceInfo = "/etc/kivoinfo.conf";
const std::string kDefaults = "/etc.defaults/kivoinfo.conf";

TEST(DeviceSteps, CodePagesBecomeLanguageCodes)
{
    // The numbers turn into three-letter codes and codepage_apple goes without a successor. A
    // missing codepage or codepage_mediaservice is added as "enu".
    const StepCase cases[] = {
        {"numbers", {{kDeviceInfo, "codepage=\"936\"\ncodepage_apple=\"10000\"\ncodepage_mediaservice=\"437\"\n"}},
         {{kDeviceInfo, "codepage=\"chs\"\ncodepage_mediaservice=\"enu\"\n"}}, 0,
         {"UpgradeCodePageByKey", "UpgradeCodePage"}},
        {"absent keys", {{kDeviceInfo, "hostname=\"nas\"\n"}},
         {{kDeviceInfo, "hostname=\"nas\"\ncodepage=\"enu\"\ncodepage_mediaservice=\"enu\"\n"}}, 0},
        // A second walk finds codes: they stay.
        {"converted already", {{kDeviceInfo, "codepage=\"jpn\"\ncodepage_mediaservice=\"krn\"\n"}},
         {{kDeviceInfo, "codepage=\"jpn\"\ncodepage_mediaservice=\"krn\"\n"}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpgradeCodePage, c);
    // Numbers without a language of their own fall back to "enu", and so does text that is no
    // number. "abc" has the length of a code but is still replaced, so the step keeps only codes
    // it knows.
    const std::pair<const char*, const char*> table[] = {{"852", "plk"}, {"866", "rus"}, {"932", "jpn"}, {"936", "chs"},
                                                         {"949", "krn"}, {"950", "cht"}, {"1254", "trk"}, {"850", "enu"},
                                                         {"1252", "enu"}, {"toolonger", "enu"}, {"abc", "enu"}};
    for (const auto& [number, code] : table) {
        WriteFile(kDeviceInfo, std::string("codepage=\"") + number + "\"\ncodepage_mediaservice=\"enu\"\n");
        ASSERT_EQ(UpgradeCodePage(), 0);
        EXPECT_EQ(ReadFile(kDeviceInfo), std::string("codepage=\"") + code + "\"\ncodepage_mediaservice=\"enu\"\n") << number;
    }
}

TEST(DeviceSteps, SqueezeCenterMessageFilesBecomeLinks)
{
    const std::string pkg = "/var/packages/SqueezeCenter/target/MySQL/";
    RemoveAll("/var/packages");
    WriteFile(pkg + "errmsg.sys", "old messages");
    mkdir(pkg.c_str(), 0755);
    // This file is a link already, pointing elsewhere, and the step has to leave its target alone.
    ASSERT_EQ(symlink("/elsewhere/errmsg.txt", (pkg + "errmsg.txt").c_str()), 0);
    // The second run meets the link that the first one made for errmsg.sys and must end in the
    // same state with the same result.
    for (int run = 0; run < 2; ++run) {
        ClearSyslog();
        ASSERT_EQ(UpdateSqueezeCenter(), 0);
        EXPECT_TRUE(SyslogContains("UpdateSqueezeCenter, err: 0"));
        // readlink writes no terminating zero. The cleared buffer and the size less one make sure
        // that one follows the target.
        char target[256] = {};
        ASSERT_GT(readlink((pkg + "errmsg.sys").c_str(), target, sizeof target - 1), 0);
        EXPECT_STREQ(target, "/usr/kivo/mysql/share/mysql/english/errmsg.sys");
        // Cleared again because the second target is shorter, 21 characters after 46; the rest of
        // the first would otherwise remain behind it and spoil the comparison.
        std::fill(std::begin(target), std::end(target), 0);
        ASSERT_GT(readlink((pkg + "errmsg.txt").c_str(), target, sizeof target - 1), 0);
        EXPECT_STREQ(target, "/elsewhere/errmsg.txt");
    }
    std::string listing;
    // The -A option also shows names that begin with a dot, so a temporary link left behind would
    // appear in the listing.
    kivo::test::Run("ls -A " + pkg, &listing);
    EXPECT_EQ(listing, "errmsg.sys\nerrmsg.txt\n");

    // A folder in the file's place cannot be replaced: it stays, and no link is left beside it.
    RemoveAll(pkg + "errmsg.sys");
    WriteFile(pkg + "errmsg.sys/inside", "x");
    ClearSyslog();
    EXPECT_EQ(UpdateSqueezeCenter(), -1);
    EXPECT_TRUE(SyslogContains("Failed to remove errmsg.sys in Squeeze Center."));
    EXPECT_TRUE(FileExists(pkg + "errmsg.sys/inside"));
    kivo::test::Run("ls -A " + pkg, &listing);
    EXPECT_EQ(listing, "errmsg.sys\nerrmsg.txt\n");
    RemoveAll("/var/packages");
    // Without the package the step succeeds and must not create the link or its folder.
    RunStepCaseTwice(UpdateSqueezeCenter, {"no package", {}, {{pkg + "errmsg.sys", std::nullopt}}, 0});
}

TEST(DeviceSteps, MailTestKeyGoes)
{
    const StepCase cases[] = {
        {"there", {{kDeviceInfo, "eventtest=\"yes\"\nhostname=\"nas\"\n"}}, {{kDeviceInfo, "hostname=\"nas\"\n"}}, 0,
         {"UpdateRemoveMailTestKey"}},
        {"gone already", {{kDeviceInfo, "hostname=\"nas\"\n"}}, {{kDeviceInfo, "hostname=\"nas\"\n"}}, 0, {"UpdateRemoveMailTestKey"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateRemoveMailTestKey, c);
    // A missing key is fine, as the second case shows, but a missing settings file is a failure.
    RemoveAll(kDeviceInfo);
    ClearSyslog();
    EXPECT_EQ(UpdateRemoveMailTestKey(), -1);
    EXPECT_TRUE(SyslogContains("Fail to remove key [eventtest] from /etc/kivoinfo.conf, kivoerr=[0x"));
    WriteFile(kDeviceInfo, "");
}

TEST(DeviceSteps, FanModeByTheModelsFanTable)
{
    SignalRecorder daemon("/var/run/corvd.pid", "/tmp/corvd.signals", "corvd");
    ASSERT_GT(daemon.pid(), 0);
    const std::string dual = "support_fan_adjust_dual_mode=\"yes\"\n";
    struct Case {
        const char* name;
        std::string defaults;
        std::string before, after;
        int result;
        bool signalled;
    };
    // The table covers four rules. Without the dual-mode key nothing is touched; with it off,
    // "high" becomes "low". On the n4 and n2b models an unset type becomes "high" and a set one
    // stays. On the other model each type moves one down, "high" to "low" and "low" to "low_stop",
    // and "low_stop" stays. The daemon is signalled exactly when the file changes.
    const Case cases[] = {
        {"no dual mode", "unique=\"kivotera_powerpc_n4\"\n", "hostname=\"nas\"\n", "hostname=\"nas\"\n", 0, false},
        {"dual mode off", "support_fan_adjust_dual_mode=\"no\"\n", "fan_config_type_internal=\"high\"\n",
         "fan_config_type_internal=\"low\"\n", 0, true},
        {"stopping fans, unset", dual + "unique=\"kivotera_powerpc_n4\"\n", "", "fan_config_type_internal=\"high\"\n", 0, true},
        {"stopping fans, set", dual + "unique=\"kivotera_88f6281_n2b\"\n", "fan_config_type_internal=\"low\"\n",
         "fan_config_type_internal=\"low\"\n", 0, false},
        {"other model, low", dual + "unique=\"kivotera_88f6281_x\"\n", "fan_config_type_internal=\"low\"\n",
         "fan_config_type_internal=\"low_stop\"\n", 0, true},
        {"other model, high", dual + "unique=\"kivotera_88f6281_x\"\n", "fan_config_type_internal=\"high\"\n",
         "fan_config_type_internal=\"low\"\n", 0, true},
        // What an earlier walk made of "low" stays.
        {"other model, low_stop", dual + "unique=\"kivotera_88f6281_x\"\n", "fan_config_type_internal=\"low_stop\"\n",
         "fan_config_type_internal=\"low_stop\"\n", 0, false},
    };
    // One recorder serves all cases and its list keeps growing, so the expected list grows with
    // it. A signal sent in a case that should have none makes the comparison fail there.
    std::vector<int> signals;
    for (const Case& c : cases) {
        WriteFile(kDefaults, c.defaults);
        WriteFile(kDeviceInfo, c.before);
        ClearSyslog();
        EXPECT_EQ(UpdateDefaultFanSpeedType(), c.result) << c.name;
        EXPECT_EQ(ReadFile(kDeviceInfo), c.after) << c.name;
        EXPECT_TRUE(SyslogContains("UpdateDefaultFanSpeedType, err: " + std::to_string(c.result))) << c.name;
        if (c.signalled)
            signals.push_back(46);
        EXPECT_EQ(daemon.Received(), signals) << c.name;
    }
    RemoveAll(kDefaults);
    // Writing a file below this name makes the defaults path a folder, which cannot be read as a
    // settings file.
    WriteFile(kDefaults + "/x", "");  // unreadable defaults
    WriteFile(kDeviceInfo, "hostname=\"nas\"\n");
    ClearSyslog();
    EXPECT_EQ(UpdateDefaultFanSpeedType(), -1);
    EXPECT_TRUE(SyslogContains("Cannot get the correct type of fan table"));
    // With the fan table unknown, the step must not guess a type: the settings stay as they were.
    EXPECT_EQ(ReadFile(kDeviceInfo), "hostname=\"nas\"\n");
    RemoveAll(kDefaults);
    // Leaves an ordinary, empty defaults file in place of the folder for whatever runs next.
    WriteFile(kDefaults, "");
}

TEST(DeviceSteps, ManUtilConfigurationGoes)
{
    const std::string file = "/usr/kivo/etc/manutil.conf";
    const StepCase cases[] = {
        {"there", {{file, "x=1\n"}}, {{file, std::nullopt}}, 0, {"UpdateUnlinkManUtil, err: 0"}},
        {"gone", {{file, std::nullopt}}, {{file, std::nullopt}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateUnlinkManUtil, c);
    // A folder under the file's name cannot be unlinked like a file, which brings out the failure
    // path: result -1 and a log line that names the path.
    WriteFile(file + "/x", "");
    ClearSyslog();
    EXPECT_EQ(UpdateUnlinkManUtil(), -1);
    EXPECT_TRUE(SyslogContains("Failed to update [/usr/kivo/etc/manutil.conf], errno="));
    RemoveAll(file);
}

}  // namespace
