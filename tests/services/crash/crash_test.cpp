// A process rewriting a settings file is killed at a random moment, again
// and again: the file is always one of the two versions, whole.
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_power.h"
#include "kivo_schedule.h"
#include "kivo_service_conf.h"
#include "kivo_time.h"

using namespace kivo::test;

namespace {

constexpr int kRuns = 200;

// Runs write(i) for i = 0, 1, 2, ... in a child, kills it after a random
// pause, and checks the file against the two versions each time.
void KillWhileWriting(const std::string& path, const std::function<void(int)>& write,
                      const std::string& even, const std::string& odd)
{
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> pause(0, 3000);
    for (int run = 0; run < kRuns; ++run) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                write(i);
        }
        usleep(pause(rng));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string now = ReadFile(path);
        ASSERT_TRUE(now == even || now == odd) << "run " << run << ":\n" << now;
    }
}

TEST(Crash, CrontabStaysWhole)
{
    const std::string head = "SHELL=/bin/sh\n# " + std::string(2000, 'x') + "\n";
    WriteFile("/etc/crontab", head + "0\t1\t*\t*\t*\troot\t/bin/job\n");
    KillWhileWriting(
        "/etc/crontab",
        [](int i) {
            KIVOSCHEDULE s = {};
            s.wdayMask = 127;
            s.startHour = s.endHour = 1;
            s.minute = i % 2;
            snprintf(s.szCommand, sizeof s.szCommand, "/bin/job");
            KIVOScheduleSetNoHup(&s, 0);
        },
        head + "0\t1\t*\t*\t*\troot\t/bin/job\n", head + "1\t1\t*\t*\t*\troot\t/bin/job\n");
}

TEST(Crash, NtpConfStaysWhole)
{
    const std::string head = "driftfile /var/lib/ntp/drift\n# " + std::string(2000, 'x') + "\n";
    WriteFile("/etc/ntp.conf", head + "server a.example\n");
    KillWhileWriting(
        "/etc/ntp.conf",
        [](int i) { KIVOTimeUpdateConf("server", i % 2 ? "server b.example" : "server a.example"); },
        head + "server a.example\n", head + "server b.example\n");
}

TEST(Crash, ExtensionListStaysWhole)
{
    std::string list;
    for (int i = 0; i < 100; ++i)
        list += "extension = ext" + std::to_string(i) + ".so\n";
    WriteFile(SZF_PHP_EXTENSION, list + ";extension = curl.so\n");
    KillWhileWriting(
        SZF_PHP_EXTENSION, [](int i) { KIVOServicePhpExtensionSet("curl.so", i % 2); },
        list + ";extension = curl.so\n", list + "extension = curl.so\n");
}

TEST(Crash, PowerScheduleStaysWhole)
{
    KIVOPOWERSCHEDITEM off[50];
    for (int i = 0; i < 50; ++i)
        off[i] = {1, 0x7F, static_cast<unsigned char>(i % 24), static_cast<unsigned char>(i)};
    KIVOPOWERSCHEDITEM on[2][1] = {{{1, 0x01, 7, 0}}, {{1, 0x02, 8, 30}}};
    ASSERT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_OFF, 50, off), 50);
    ASSERT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, 1, on[0]), 51);
    const std::string even = ReadFile(SZF_POWER_SCHED);
    ASSERT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, 1, on[1]), 51);
    const std::string odd = ReadFile(SZF_POWER_SCHED);
    ASSERT_NE(even, odd);
    KillWhileWriting(
        SZF_POWER_SCHED, [&](int i) { KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, 1, on[i % 2]); }, even,
        odd);
}

}  // namespace
