// "updater -c <point> -p FILE" as the start-up scripts run it, in a device root.
#include <gtest/gtest.h>
#include <string>

#include "devroot.h"

using kivo::test::BuildDir;
using kivo::test::ClearSyslog;
using kivo::test::FileExists;
using kivo::test::SyslogContains;
using kivo::test::WriteFile;

TEST(UpdaterConfigUpgrade, ExitStatusIsZeroUnlessTheWalkFailed)
{
    const std::string updater = BuildDir() + "/updater";
    ASSERT_TRUE(FileExists(updater)) << updater;
    WriteFile("/tmp/cli/VERSION.prev", "buildnumber=\"1\"\n");
    WriteFile("/tmp/cli/VERSION.new", "buildnumber=\"99999\"\n");
    // What the steps that run on every build need: a zone the firmware has.
    kivo::test::MustRun("mkdir -p /usr/share/zoneinfo/Timezone /etc/sysconfig && "
                        "cp /usr/share/zoneinfo/UTC /usr/share/zoneinfo/Timezone/UTC");
    WriteFile("/etc/kivoinfo.conf", "timezone=\"UTC\"\n");
    // And the migration table's: this model's LAN port count.
    kivo::test::MustRun("grep -q '^maxlanport=' /etc.defaults/kivoinfo.conf || "
                        "echo 'maxlanport=\"1\"' >> /etc.defaults/kivoinfo.conf");
    WriteFile("/tmp/cli/VERSION.word", "buildnumber=\"build\"\n");
    WriteFile("/tmp/cli/VERSION.zero", "buildnumber=\"0\"\n");
    struct Case {
        std::string args;
        int want;
        const char* logged;  // the runner's line that shows how far it got
    };
    const Case cases[] = {
        // Only the rows of every build are admitted, and they succeed.
        {"-c before_service_start -p /tmp/cli/VERSION.new", 0,
         "Original version number before upgrade: 99999, event: before_service_start"},
        {"-c all -p /tmp/cli/VERSION.new", 0, "Original version number before upgrade: 99999, event: all"},
        {"-c before_network_start -p /tmp/cli/VERSION.prev", 0, "UpdateMTUKey, err=0"},
        // Every row admitted: a device without an SNMP configuration fails that step.
        {"-c before_service_start -p /tmp/cli/VERSION.prev", 255, "UpdateSNMPConfigforIPv6, err=-1"},
        {"-c before_service_start -p /tmp/cli/VERSION.missing", 255,
         "failed to get buildnumber from /tmp/cli/VERSION.missing"},
        {"-c before_service_start -p /tmp/cli/VERSION.word", 255, "bad original version number: build"},
        // A version file of one endless line: the reader stops at its bound.
        {"-c before_network_start -p /dev/zero", 255, "failed to get buildnumber from /dev/zero"},
        {"-c before_service_start -p /tmp/cli/VERSION.zero", 255, "bad original version number: 0"},
        {"-c Before_service_start -p /tmp/cli/VERSION.prev", 255, "bad parameters: Before_service_start"},
        {"-c before_service_start", 255, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ClearSyslog();
        EXPECT_EQ(kivo::test::Run("timeout 600 " + updater + " " + c.args + " >/dev/null 2>&1"), c.want);
        if (c.logged) {
            EXPECT_TRUE(SyslogContains(c.logged));
        }
    }
}
