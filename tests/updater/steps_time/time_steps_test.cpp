// Time, NTP, schedule and power steps over an older build's files. The cron
// daemon is a stand-in named in /var/run/crond.pid that records its signals;
// the time daemon's start script records its runs; zone files are Debian's
// tzdata laid out as the device keeps them; the board answers from
// /dev/kivobios.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "devroot.h"
#include "helper_process.h"
#include "kivo_schedule.h"
#include "kvlib_file.h"
#include "services_fixture.h"
#include "step_fixture.h"
#include "steps/config_steps.h"
#include "steps/time/time_steps.h"

using namespace kivo::test;

namespace {

const char* kInfo = "/etc/kivoinfo.conf";

// The text is the whole settings file, so an expected Info also fixes the order of the keys: a key
// that is removed and added again moves to the end.
StepFile Info(const std::string& lines)
{
    return {kInfo, lines};
}
// The mode is 0644 unless a case asks for another, as the one that starts from 0600 does to see it
// corrected.
StepFile Crontab(const std::string& lines, mode_t mode = 0644)
{
    return {"/etc/crontab", lines, mode};
}
StepFile Ntp(const std::string& lines)
{
    return {"/etc/ntp.conf", lines};
}

const std::string kCronHead = "SHELL=/bin/sh\nPATH=/sbin:/bin:/usr/sbin:/usr/bin\n";

// Some tests make the settings file immutable with chattr +i. TearDown lifts that even when an
// assertion ended the test early; otherwise later tests could not rewrite or remove the file. The
// error output is dropped because the file may not exist.
class TimeSteps : public ::testing::Test {
protected:
    void TearDown() override { kivo::test::Run("chattr -i /etc/kivoinfo.conf 2>/dev/null"); }
};

}  // namespace

TEST_F(TimeSteps, MisspeltZoneNameIsMended)
{
    // The fields of a case are its name, the files before, the files after, the result and then
    // text expected in the log. This step returns 1 when it mended the name, 0 when there was
    // nothing to mend and -1 when the value could not be read, as with the 70 characters here.
    const StepCase cases[] = {
        {"Ekaterinberg", {Info("a=\"1\"\ntimezone=\"Ekaterinberg\"\n")}, {Info("a=\"1\"\ntimezone=\"Ekaterinburg\"\n")}, 1},
        {"another zone", {Info("timezone=\"Ekaterinburg\"\n")}, {Info("timezone=\"Ekaterinburg\"\n")}, 0},
        {"a name that only begins the same", {Info("timezone=\"Ekaterinberg2\"\n")},
         {Info("timezone=\"Ekaterinberg2\"\n")}, 0},
        {"no zone", {Info("a=\"1\"\n")}, {Info("a=\"1\"\n")}, 0},
        {"unreadable zone (too long)", {Info("timezone=\"" + std::string(70, 'Z') + "\"\n")},
         {Info("timezone=\"" + std::string(70, 'Z') + "\"\n")}, -1},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateTimeZoneName, c);
}

TEST_F(TimeSteps, AutoUpdateGetsOneWeeklySlotThatAWalkKeeps)
{
    // This text is both the key for KIVOScheduleGet and the end of the crontab line, so it has to
    // match the step's command exactly.
    const std::string cmd = "/usr/bin/php -n -d safe_mode_exec_dir='' /usr/kivo/bin/autoupdate.php";
    // Each round starts from a crontab without the job, so the step has to choose a slot again;
    // six rounds look at several choices instead of one.
    for (int device = 0; device < 6; ++device) {
        LayFiles({Info("runAutoupdateQEL=\"yes\"\n"), Crontab(kCronHead)});
        NamedHelper crond("crond", "crond", "/var/run/crond.pid");
        ASSERT_EQ(UpdateAutoUpdateSchedule(), 0);
        KIVOSCHEDULE s = {};
        ASSERT_EQ(KIVOScheduleGet(cmd.c_str(), &s), 1);
        // Each accepted mask has two days set, three bits apart: 18 is bits 1 and 4, 36 is bits 2
        // and 5, 72 is bits 3 and 6.
        EXPECT_TRUE(s.wdayMask == 18 || s.wdayMask == 36 || s.wdayMask == 72) << s.wdayMask;
        EXPECT_GE(s.startHour, 0);
        EXPECT_LE(s.startHour, 23);
        EXPECT_EQ(s.endHour, s.startHour);
        EXPECT_GE(s.minute, 0);
        EXPECT_LE(s.minute, 59);
        const std::string first = ReadFile("/etc/crontab");
        // rfind with position 0 can match only at the start, so this checks that the old head of
        // the crontab is still in front.
        EXPECT_EQ(first.rfind(kCronHead, 0), 0u);
        EXPECT_NE(first.find(cmd + "\n"), std::string::npos) << first;
        EXPECT_EQ(crond.Hups(1), 1u);
        // The walk after the reboot keeps the slot.
        ASSERT_EQ(UpdateAutoUpdateSchedule(), 0);
        EXPECT_EQ(ReadFile("/etc/crontab"), first);
        // The count runs on from the first call, so a value still at 1 means that the second call
        // sent no further signal.
        EXPECT_EQ(crond.Hups(1), 1u);
    }

    // The switch is compared with case, and a value that is too long is an error even though it
    // begins with "yes". In all three cases the crontab keeps only its head.
    const StepCase untouched[] = {
        {"upper case is not yes", {Info("runAutoupdateQEL=\"YES\"\n"), Crontab(kCronHead)},
         {Info("runAutoupdateQEL=\"YES\"\n"), Crontab(kCronHead)}, 0},
        {"no key", {Info("a=\"1\"\n"), Crontab(kCronHead)}, {Info("a=\"1\"\n"), Crontab(kCronHead)}, 0},
        {"unreadable key", {Info("runAutoupdateQEL=\"yes-and-a-long-tail\"\n"), Crontab(kCronHead)},
         {Info("runAutoupdateQEL=\"yes-and-a-long-tail\"\n"), Crontab(kCronHead)}, -1,
         {"Failed to get runAutoupdateQEL in kivoinfo.conf."}},
    };
    for (const StepCase& c : untouched)
        RunStepCase(UpdateAutoUpdateSchedule, c);
    // The list of files after the step is empty, so this case rests on the result and the log
    // line.
    RunStepCase(UpdateAutoUpdateSchedule, {"no crontab to write", {Info("runAutoupdateQEL=\"yes\"\n"),
                                                                    {"/etc/crontab", std::nullopt}},
                                           {}, -1, {"Failed to set auto update schedule."}});
}

TEST_F(TimeSteps, TimeCommandGivesWayToTheDaemon)
{
    const std::string job = "0\t3\t*\t*\t*\troot\t/usr/sbin/ntpdate -b -s pool.example\n";
    const std::string other = "5\t4\t*\t*\t*\troot\t/bin/other\n";
    // The value moves with the switch: run_ntpdate="yes" becomes run_ntpd="yes". Without a switch
    // no new key is written, but the ntpdate job still leaves the crontab and the result stays 0.
    const StepCase cases[] = {
        {"switch moves, the job goes",
         {Info("a=\"1\"\nrun_ntpdate=\"yes\"\n"), Crontab(kCronHead + job + other)},
         {Info("a=\"1\"\nrun_ntpd=\"yes\"\n"), Crontab(kCronHead + other)}, 0,
         {"updater_lib:", "updater: UpdateNtpToNtpd, err=0"}},
        {"no switch: still the job goes", {Info("a=\"1\"\n"), Crontab(kCronHead + job)},
         {Info("a=\"1\"\n"), Crontab(kCronHead)}, 0,
         {"Failed to get run_ntpdate in /etc/kivoinfo.conf.[0x2000 ", "updater: UpdateNtpToNtpd, err=0"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateNtpToNtpd, c);
    // The files are laid before chattr +i, and the case lists none to lay, because an immutable
    // file could not be written again. The expected crontab has lost its job although the switch
    // could not be moved, so that failure does not stop the crontab part; it only turns the result
    // into -1.
    LayFiles({Info("run_ntpdate=\"no\"\n"), Crontab(kCronHead + job)});
    kivo::test::MustRun("chattr +i /etc/kivoinfo.conf");
    RunStepCase(UpdateNtpToNtpd, {"settings not writable", {}, {Info("run_ntpdate=\"no\"\n"), Crontab(kCronHead)}, -1,
                                  {"Failed to add run_ntpd in /etc/kivoinfo.conf.[0x", "err=-1"}});
}

TEST_F(TimeSteps, DaemonSwitchSplitsIntoClientAndServer)
{
    // The old key is removed and the new ones are added at the end, which is why z comes first
    // afterwards. A missing run_ntpd is logged but is no failure: the server switch is still
    // written as "no" and no client switch is made up.
    const StepCase cases[] = {
        {"client takes the switch, no server",
         {Info("run_ntpd=\"yes\"\nz=\"1\"\n")}, {Info("z=\"1\"\nrun_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\n")}, 0},
        {"no switch: only the server switch",
         {Info("z=\"1\"\n")}, {Info("z=\"1\"\nrun_ntp_server=\"no\"\n")}, 0,
         {"Failed to get run_ntpd in /etc/kivoinfo.conf. [0x2000 "}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateNtpClientServer, c);
    LayFiles({Info("run_ntpd=\"yes\"\n")});
    // Both messages are expected, so the step tries the server switch even after the client switch
    // has failed. The old run_ntpd stays, and the setting is not lost.
    kivo::test::MustRun("chattr +i /etc/kivoinfo.conf");
    RunStepCase(UpdateNtpClientServer, {"settings not writable", {}, {Info("run_ntpd=\"yes\"\n")}, -1,
                                        {"Failed to add run_ntp_client in /etc/kivoinfo.conf. [0x",
                                         "Failed to add run_ntp_server in /etc/kivoinfo.conf. [0x"}});
}

TEST_F(TimeSteps, DaemonConfigurationKeepsOnePreferredServer)
{
    // The line is 144 characters without its end, too long for the step to read.
    const std::string longPrefer = "server " + std::string(130, 'x') + " prefer\n";
    // Server, fudge, driftfile and logfile lines go, other lines keep their order, and the
    // preferred server line is put back at the end. A commented "prefer" does not count, and a
    // preferred peer stays where it is with no server added. If the preferred line cannot be read,
    // nothing at all is dropped, not even the logfile line, since the step would otherwise lose
    // the chosen server. The cases without a final newline check that the end of the file is
    // neither cut nor joined to the next line.
    const StepCase cases[] = {
        {"preferred, second server and old lines",
         {Ntp("driftfile /var/lib/ntp/drift\nlogfile /var/log/ntp\nserver a.example prefer\nserver b.example\n"
              "fudge 127.127.1.0 stratum 10\nrestrict default nomodify\n")},
         {Ntp("restrict default nomodify\nserver a.example prefer\n")}, 0},
        {"no preferred line: the local clock",
         {Ntp("server a.example\nserver b.example\nrestrict default\n")},
         {Ntp("restrict default\nserver 127.127.1.0 prefer\n")}, 0},
        {"a preferred peer keeps its place; comments stay",
         {Ntp("# server old prefer\npeer p.example prefer\nserver a.example\nrestrict x")},
         {Ntp("# server old prefer\npeer p.example prefer\nrestrict x")}, 0},
        {"unreadable preferred line: the servers stay",
         {Ntp("logfile /var/log/ntp\n" + longPrefer + "server b.example\n")},
         {Ntp("logfile /var/log/ntp\n" + longPrefer + "server b.example\n")}, 0,
         {"Failed to get prefer line in /etc/ntp.conf.[0x0100 "}},
        {"the dropped server line was the last, without its end",
         {Ntp("restrict x\nserver a.example")}, {Ntp("restrict x\nserver 127.127.1.0 prefer\n")}, 0},
        {"no file", {{"/etc/ntp.conf", std::nullopt}}, {{"/etc/ntp.conf", std::nullopt}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateNtpConf, c);
    // Not a regular file: nothing to do.
    RemoveAll("/etc/ntp.conf");
    kivo::test::MustRun("mkdir /etc/ntp.conf");
    EXPECT_EQ(UpdateNtpConf(), 0);
    // The directory has to go again, or later tests could not write their ntp.conf under this
    // name.
    RemoveAll("/etc/ntp.conf");
}

namespace {

// The board and the model both support automatic power-on.
void PowerOnSupported(bool yes)
{
    // The model's key says yes in both cases; only the board's answer differs. The old board file
    // is removed first so that an earlier test's answer cannot remain.
    WriteFile("/etc.defaults/kivoinfo.conf", "support_auto_poweron=\"yes\"\n");
    RemoveAll("/dev/kivobios");
    if (yes)
        WriteFile("/dev/kivobios", "3 1\n");
}

// One schedule entry as the file stores it, a single decimal number: enabled from bit 24, the days
// from bit 16, the hour from bit 8 and the minute below. Item(1, 65, 0, 0) is 16777216 + 4259840 =
// 21037056.
std::string Item(int enabled, int mask, int hour, int minute)
{
    return std::to_string((enabled << 24) | (mask << 16) | (hour << 8) | minute) + "\n";
}

// Both section heads are present even when a list is empty.
StepFile Sched(const std::string& on, const std::string& off)
{
    return {"/etc/power_sched.conf", "[Power On schedule]\n" + on + "[Power Off schedule]\n" + off};
}

}  // namespace

TEST_F(TimeSteps, OldPowerOnSettingsBecomeThePowerSchedule)
{
    PowerOnSupported(true);
    // Cron's days 1 to 5 become bits 1 to 5, 2+4+8+16+32 = 62, so this job is expected as Item(1,
    // 62, 23, 15). The job itself stays in the crontab.
    const std::string poweroff = "15\t23\t*\t*\t1,2,3,4,5\troot\t/sbin/poweroff\n";
    // Hour 25 and minute 70 each become 0, not the nearest valid value. The days start at bit 0
    // with Sunday, so 1,0,0,0,0,0,1 gives 1+64 = 65, and a day given as 9 counts like 1. A
    // disabled item is still written, with enabled 0. In the last case switch 1 has no date and
    // date 2 has no switch, so neither makes an entry and the existing schedule stays as it was.
    const StepCase cases[] = {
        {"hour 25, minute 70, Sunday and Saturday; a disabled second item; the power-off job",
         {Info("auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"25:70,1,0,0,0,0,0,1\"\n"
               "auto_poweron_enable2=\"no\"\nauto_poweron_date2=\"7:30,0,1,1,1,1,1,0\"\n"),
          Crontab(kCronHead + poweroff), {"/etc/power_sched.conf", std::nullopt}},
         {Sched(Item(1, 65, 0, 0) + Item(0, 62, 7, 30), Item(1, 62, 23, 15)), Crontab(kCronHead + poweroff)}, 0,
         {"UpdateSchedPowerConfig, err=0"}},
        {"a date of eight numbers is skipped; negative times are midnight",
         {Info("auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"7:30,1,1,1,1,1,1\"\n"
               "auto_poweron_enable2=\"yes\"\nauto_poweron_date2=\"-1:-5,0,0,0,0,0,0,9\"\n"),
          Crontab(kCronHead), {"/etc/power_sched.conf", std::nullopt}},
         {Sched(Item(1, 64, 0, 0), "")}, 0},
        {"a switch without its date is skipped; an old schedule's power-off list stays",
         {Info("auto_poweron_enable1=\"yes\"\nauto_poweron_date2=\"1:2,1,1,1,1,1,1,1\"\n"), Crontab(kCronHead),
          Sched(Item(1, 1, 1, 1), Item(1, 2, 2, 2))},
         {Sched(Item(1, 1, 1, 1), Item(1, 2, 2, 2))}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateSchedPowerConfig, c);

    // Only the board's answer is taken away here. The step then fails with -1 and must not create
    // a schedule file, although a valid old setting is there.
    PowerOnSupported(false);
    RunStepCase(UpdateSchedPowerConfig,
                {"no automatic power-on",
                 {Info("auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"1:2,1,1,1,1,1,1,1\"\n"),
                  {"/etc/power_sched.conf", std::nullopt}},
                 {{"/etc/power_sched.conf", std::nullopt}}, -1, {"UpdateSchedPowerConfig, err=-1"}});
}

TEST(PowerOnDate, ParsesNineNumbersAndClampsTheTime)
{
    struct Case {
        const char* text;
        bool ok;
        int mask, hour, minute;
    };
    // Nine numbers are needed, with a colon between the first two and commas after that; text
    // behind the ninth is ignored. Any number other than 0 sets its day: in "1:2,-1,0,5,0,0,0,0
    // tail" the -1 sets bit 0 and the 5 sets bit 2, which makes 5. Hour 24 and minute 60 are the
    // first values out of range and become 0.
    const Case cases[] = {
        {"7:30,1,0,0,0,0,0,0", true, 1, 7, 30},   {"23:59,0,0,0,0,0,0,1", true, 64, 23, 59},
        {"24:60,1,1,1,1,1,1,1", true, 127, 0, 0}, {"-3:-1,0,0,0,0,0,0,0", true, 0, 0, 0},
        {"1:2,-1,0,5,0,0,0,0 tail", true, 5, 1, 2}, {"7:30,1,1,1,1,1,1", false, 0, 0, 0},
        {"7,30,1,1,1,1,1,1,1", false, 0, 0, 0},    {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Filled with 9 so that a field the parser leaves unwritten shows up in the checks below.
        KIVOPOWERSCHEDITEM item = {9, 9, 9, 9};
        EXPECT_EQ(kivo::updt::ParsePowerOnDate(c.text, true, item), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(item.enabled, 1) << c.text;
        EXPECT_EQ(item.wdayMask, c.mask) << c.text;
        EXPECT_EQ(item.hour, c.hour) << c.text;
        EXPECT_EQ(item.minute, c.minute) << c.text;
    }
    KIVOPOWERSCHEDITEM item = {};
    EXPECT_FALSE(kivo::updt::ParsePowerOnDate(nullptr, true, item));
}

TEST_F(TimeSteps, OldDefaultTimeServerGivesWayToThePool)
{
    InstallRcScripts({"S23ntpd.sh"});
    // The first case leaves its list of files after the step empty, which sends it to the separate
    // checks in the loop. The old default server is replaced only while the client is on; with the
    // client off the same name stays.
    const StepCase cases[] = {
        {"the old default", {Info("run_ntp_client=\"yes\"\nntpdate_server=\"time.nist.gov\"\n"), Ntp("server time.nist.gov\n")},
         {}, 0, {"UpdateNTPServer, err: 0"}},
        {"another server", {Info("run_ntp_client=\"yes\"\nntpdate_server=\"ntp.example\"\n")},
         {Info("run_ntp_client=\"yes\"\nntpdate_server=\"ntp.example\"\n")}, 0},
        {"client off", {Info("run_ntp_client=\"no\"\nntpdate_server=\"time.nist.gov\"\n")},
         {Info("run_ntp_client=\"no\"\nntpdate_server=\"time.nist.gov\"\n")}, 0, {"NTP doesn't run"}},
    };
    for (const StepCase& c : cases) {
        // Cleared for each case, so the record holds only the starts caused by this case's runs.
        ClearRcRecord();
        RunStepCaseTwice(UpdateNTPServer, c);
        if (c.after.empty()) {
            char server[64] = {};
            ASSERT_GT(KVLIBCFileGetKeyValue(kInfo, "ntpdate_server", server, sizeof server, 0), 0);
            EXPECT_STREQ(server, "pool.ntp.org");
            EXPECT_NE(ReadFile("/etc/ntp.conf").find("server pool.ntp.org\n"), std::string::npos);
            // The step has run twice by now, so a single restart shows that the second run found
            // the pool server in place and left the daemon alone.
            EXPECT_EQ(RcRecord(), (std::vector<std::string>{"S23ntpd.sh restart"}));
        } else {
            EXPECT_TRUE(RcRecord().empty()) << c.name;
        }
    }
}

TEST_F(TimeSteps, SynchronisationTasksLeaveTheCrontab)
{
    const std::string other = "0\t1\t*\t*\t*\troot\t/bin/other\n";
    // One task name contains a space, so the job has to be matched with its whole quoted name.
    const std::string jobs = "0\t2\t*\t*\t*\troot\t/usr/kivo/bin/s2s_syncer sync \"task one\"\n"
                             "0\t3\t*\t*\t*\troot\t/usr/kivo/bin/s2s_syncer sync \"t2\"\n";
    // The task "gone" has no line in the crontab and stands between two that do; it must not keep
    // the step from reaching t2.
    const StepFile tasks = {"/usr/kivo/etc/S2STask.conf", "[task one]\nsrc=/a\n[gone]\n[t2]\nsrc=/b\n"};
    WriteFile("/etc.defaults/kivoinfo.conf", "support_s2s=\"YES\"\n");
    RunStepCaseTwice(UpdateDelS2SEntryFromCrontab, {"both tasks, one without a job",
                                                   {tasks, Crontab(kCronHead + jobs + other)},
                                                   {Crontab(kCronHead + other)}, 0,
                                                   {"UpdateDelS2SEntryFromCrontab, err: 0"}});
    // The names to remove come from the tasks file. Without it the step cannot tell which jobs to
    // drop, so they all stay and the result is still 0.
    RunStepCase(UpdateDelS2SEntryFromCrontab, {"no tasks file", {{tasks.path, std::nullopt}, Crontab(kCronHead + jobs)},
                                               {Crontab(kCronHead + jobs)}, 0, {"Not found S2S tasks!!, kivoerr=[0x"}});
    // Same files as in the first case, with only the model's switch changed: "YES" in capitals
    // counted as on, and "no" leaves the jobs in place.
    WriteFile("/etc.defaults/kivoinfo.conf", "support_s2s=\"no\"\n");
    RunStepCase(UpdateDelS2SEntryFromCrontab, {"model without synchronisation", {tasks, Crontab(kCronHead + jobs)},
                                               {Crontab(kCronHead + jobs)}, 0});
}

TEST_F(TimeSteps, CrontabLosesTheOldJobs)
{
    // The comment line says "vacuum" but not "vacuumdb" and has to survive the filter.
    const std::string keep = "0\t1\t*\t*\t*\troot\t/bin/keep\n# vacuum by hand: see notes\n";
    const StepCase cases[] = {
        {"vacuum and log removal go, mode 0644",
         {Crontab(kCronHead + "0\t4\t*\t*\t*\troot\t/usr/bin/vacuumdb -a\n" + keep +
                      "30\t5\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n",
                  0600)},
         {Crontab(kCronHead + keep)}, 0, {"UpdateCrondConf"}},
        {"nothing to drop", {Crontab(kCronHead + keep)}, {Crontab(kCronHead + keep)}, 0},
        {"no crontab stays none", {{"/etc/crontab", std::nullopt}}, {{"/etc/crontab", std::nullopt}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateCrondConf, c);
    // Nothing in /tmp takes part: a planted scratch file is neither read nor followed.
    WriteFile("/tmp/evil", "* * * * * root /bin/evil\n");
    // If the step read the scratch name, the planted line would turn up in the crontab; if it
    // wrote through the link, /tmp/evil would change. The case checks both files.
    kivo::test::MustRun("ln -sf /tmp/evil /tmp/crontab_tmp");
    RunStepCase(UpdateCrondConf, {"planted scratch file", {Crontab(kCronHead + "1 1 * * * root vacuumdb\n")},
                                  {Crontab(kCronHead), {"/tmp/evil", "* * * * * root /bin/evil\n"}}, 0});
}

namespace {

const std::string kZoneDir = "/usr/share/zoneinfo/Timezone/";

}  // namespace

TEST_F(TimeSteps, ZoneFilesAreLaidAgain)
{
    // A TZ variable in the environment takes precedence over /etc/localtime in the C library, so
    // the test must not inherit one.
    unsetenv("TZ");
    kivo::test::MustRun("mkdir -p /usr/share/zoneinfo/Timezone/Europe /etc/sysconfig && "
                        "cp /usr/share/zoneinfo/Europe/Berlin /usr/share/zoneinfo/Timezone/Europe/Berlin");
    // The part after the equals sign is what the step has to write to /etc/TZ for this zone.
    WriteFile(kZoneDir + "tzlist", "Europe/Berlin=CET-1CEST,M3.5.0,M10.5.0/3\n");
    WriteFile("/etc/sysconfig/clock", "ZONE=Timezone/Europe/Berlin\nUTC=true\nARC=false\n");
    // Read before the step runs, so /etc/localtime is compared with the zone file as it was laid.
    const std::string berlin = ReadFile(kZoneDir + "Europe/Berlin");
    RunStepCaseTwice(UpdateZoneInfo, {"the zone's file of the new firmware",
                                      {Info("timezone=\"Europe/Berlin\"\n"), {"/etc/localtime", "old zone data"},
                                       {"/etc/TZ", "old\n"}},
                                      {{"/etc/localtime", berlin}, {"/etc/TZ", "CET-1CEST,M3.5.0,M10.5.0/3\n"}}, 0,
                                      {"update zoneinfo: Europe/Berlin"}, {"updater_lib"}});
    // Each failure has to leave the old /etc/localtime in place. The unknown zone gets further
    // than the other two: its name is read and logged, and only setting it fails.
    const StepCase failures[] = {
        {"no zone", {Info("a=\"1\"\n"), {"/etc/localtime", "old"}}, {{"/etc/localtime", "old"}}, -1,
         {"get timezone failed"}},
        {"a zone longer than any buffer", {Info("timezone=\"" + std::string(300, 'Z') + "\"\n"), {"/etc/localtime", "old"}},
         {{"/etc/localtime", "old"}}, -1, {"get timezone failed"}},
        {"a zone the new firmware lacks", {Info("timezone=\"Mars/Olympus\"\n"), {"/etc/localtime", "old"}},
         {{"/etc/localtime", "old"}}, -1, {"update zoneinfo: Mars/Olympus", "set timezone failed"}},
    };
    for (const StepCase& c : failures)
        RunStepCase(UpdateZoneInfo, c);
}
