// A process rewriting a settings file is killed before each of its name
// changes in turn: the file is always one of the two versions, whole, and the
// run that is not killed leaves the new one.
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "crash_points.h"
#include "devroot.h"
#include "kivo_power.h"
#include "kivo_schedule.h"
#include "kivo_service_conf.h"
#include "kivo_time.h"

using namespace kivo::test;

namespace {

// write(i) turns the file into version i % 2; both ways are swept, from the
// other version laid anew each time.
void KillWhileWriting(const std::string& path, const std::function<void(int)>& write,
                      const std::string& even, const std::string& odd)
{
    HoldToPowerCuts();
    // The first pass goes from even to odd with write(1), the second from odd to even with
    // write(0), so each version serves once as the old one and once as the new one.
    for (int to : {1, 0}) {
        const std::string& from = to ? even : odd;
        const std::string& want = to ? odd : even;
        const int swept = SweepCrashPoints(
            [&] { WriteFile(path, from); },
            [&] {
                write(to);
                return 0;
            },
            [&](int k, const CrashRun& run) {
                // The whole text is compared, so a file that is missing its tail or mixes both
                // versions matches neither string.
                const std::string now = ReadFile(path);
                // A failed ASSERT returns from this lambda only, not from the function around it.
                if (run.killed)
                    ASSERT_TRUE(now == from || now == want) << "killed before point " << k << " (" << run.at
                                                            << "):\n" << now;
                else
                    EXPECT_EQ(now, want) << "the run that was not killed";
            });
        // Without at least one crash point the killed branch above would have checked nothing.
        EXPECT_GE(swept, 1) << "the write changed no name";
    }
}

TEST(Crash, CrontabStaysWhole)
{
    // The filler makes the head 2017 bytes long, and both expected versions start with it, so
    // losing the lines that are not being changed fails the test too.
    const std::string head = "SHELL=/bin/sh\n# " + std::string(2000, 'x') + "\n";
    WriteFile("/etc/crontab", head + "0\t1\t*\t*\t*\troot\t/bin/job\n");
    KillWhileWriting(
        "/etc/crontab",
        [](int i) {
            KIVOSCHEDULE s = {};
            // 127 sets the seven low bits, one for each weekday, and the expected line shows this
            // as a star in the last time field.
            s.wdayMask = 127;
            s.startHour = s.endHour = 1;
            // The minute is the only difference between the versions: 0 gives "0\t1" and 1 gives
            // "1\t1". The expected text holds one job line, so the call has to replace the
            // existing line and not add a second.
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
    // The line starts commented out, which is version 0. Setting 1 takes the semicolon away and
    // setting 0 has to bring it back in the same place.
    WriteFile(SZF_PHP_EXTENSION, list + ";extension = curl.so\n");
    KillWhileWriting(
        SZF_PHP_EXTENSION, [](int i) { KIVOServicePhpExtensionSet("curl.so", i % 2); },
        list + ";extension = curl.so\n", list + "extension = curl.so\n");
}

TEST(Crash, PowerScheduleStaysWhole)
{
    KIVOPOWERSCHEDITEM off[50];
    // The third value wraps at 24 while the fourth keeps counting, so entry 49 becomes 1 and 49
    // and no two entries are alike.
    for (int i = 0; i < 50; ++i)
        off[i] = {1, 0x7F, static_cast<unsigned char>(i % 24), static_cast<unsigned char>(i)};
    KIVOPOWERSCHEDITEM on[2][1] = {{{1, 0x01, 7, 0}}, {{1, 0x02, 8, 30}}};
    ASSERT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_OFF, 50, off), 50);
    // The result counts both lists, 50 off entries plus 1 on entry. It is 51 again below because
    // setting a list replaces its old entries.
    ASSERT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, 1, on[0]), 51);
    const std::string even = ReadFile(SZF_POWER_SCHED);
    ASSERT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, 1, on[1]), 51);
    const std::string odd = ReadFile(SZF_POWER_SCHED);
    // Both versions are taken from the writer's own output. If they were equal, the sweep could
    // not tell an old file from a new one.
    ASSERT_NE(even, odd);
    KillWhileWriting(
        SZF_POWER_SCHED, [&](int i) { KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, 1, on[i % 2]); }, even,
        odd);
}

}  // namespace
