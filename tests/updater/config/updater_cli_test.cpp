// "updater -c <point> -p FILE" as the start-up scripts run it, in a device root.
#include <gtest/gtest.h>
#include <string>

#include "devroot.h"

using kivo::test::BuildDir;
using kivo::test::FileExists;
using kivo::test::Run;
using kivo::test::WriteFile;

TEST(UpdaterConfigUpgrade, ExitStatusIsZeroUnlessTheWalkFailed)
{
    const std::string updater = BuildDir() + "/updater";
    ASSERT_TRUE(FileExists(updater)) << updater;
    WriteFile("/etc.defaults/kivoinfo.conf", "unique=\"kivo_ppc_ds\"\n");
    WriteFile("/tmp/cli/VERSION.prev", "buildnumber=\"1\"\n");
    WriteFile("/tmp/cli/VERSION.word", "buildnumber=\"build\"\n");
    WriteFile("/tmp/cli/VERSION.zero", "buildnumber=\"0\"\n");
    struct Case {
        std::string args;
        int want;
    };
    const Case cases[] = {
        // Every row admitted; no step in place fails.
        {"-c before_service_start -p /tmp/cli/VERSION.prev", 0},
        {"-c before_network_start -p /tmp/cli/VERSION.prev", 0},
        {"-c all -p /tmp/cli/VERSION.prev", 0},
        {"-c before_service_start -p /tmp/cli/VERSION.missing", 255},
        {"-c before_service_start -p /tmp/cli/VERSION.word", 255},
        {"-c before_service_start -p /tmp/cli/VERSION.zero", 255},
        {"-c Before_service_start -p /tmp/cli/VERSION.prev", 255},
        {"-c before_service_start", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run(updater + " " + c.args + " >/dev/null 2>&1"), c.want);
    }
}
