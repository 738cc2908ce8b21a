// The crontab filter killed before each of its name changes: the crontab is
// always the old one or the filtered one, whole, and never a scratch file's copy.
#include <gtest/gtest.h>
#include <string>

#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

TEST(StepCrash, CrontabFilterLeavesTheOldOrTheNewCrontab)
{
    std::string keep = "SHELL=/bin/sh\n";
    for (int i = 0; i < 4000; ++i)
        keep += std::to_string(i % 60) + "\t1\t*\t*\t*\troot\t/usr/bin/job" + std::to_string(i) + "\n";
    const std::string old = keep + "0\t4\t*\t*\t*\troot\t/usr/bin/vacuumdb -a\n" + keep +
                            "30\t5\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n";
    KillDuringStep(UpdateCrondConf,
                   {"crontab", {{"/etc/crontab", old, 0600}}, {{"/etc/crontab", keep + keep, 0644}}});
}
