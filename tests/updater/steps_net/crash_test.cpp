// The inet daemon's rewrite killed before each of its name changes: its
// configuration and the settings are each whole, old or new.
#include <gtest/gtest.h>
#include <string>

#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

TEST(StepCrash, InetdRewriteLeavesEachFileOldOrNew)
{
    std::string services;
    for (int i = 0; i < 3000; ++i)
        services += "svc" + std::to_string(i) + "\tstream\ttcp\tnowait\troot\t/usr/sbin/d" + std::to_string(i) + "\n";
    const std::string telnet = "telnet\tstream\ttcp\tnowait\troot\t/usr/sbin/telnetd\ttelnetd\n";
    const std::string info = "hostname=\"nas\"\ntelnet=\"yes\"\n";
    // The settings pass through one more state: runtelnet written, telnet not yet removed.
    KillDuringStep(UpdateAddRunTelnetInKivoinfo,
                   {"inetd",
                    {{"/etc/inetd.conf", services + "#" + telnet + services + telnet}, {"/etc/kivoinfo.conf", info}},
                    {{"/etc/inetd.conf", services + services + telnet}}});
}
