/*
 * Writes, reads and removes jobs in /etc/crontab through the library and compares the exact text,
 * then checks the HUP to the cron daemon and lets a real cron load the result. A record becomes
 * one tab-separated line for root, and a lookup by command turns a line back into a record. The
 * Set and Remove calls signal the process named in /var/run/crond.pid, while the NoHup form only
 * writes. The crontab, that pid file and the syslog are shared state, so they are reset before the
 * checks that rely on them.
 */
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_schedule.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// Mind the argument order: interval stands between the start and end hour. The record is zeroed
// first, so runsPerDay is 0, and a command too long for szCommand is cut.
KIVOSCHEDULE Record(int mask, int start, int interval, int end, int minute, const char* cmd)
{
    KIVOSCHEDULE s = {};
    s.wdayMask = mask;
    s.startHour = start;
    s.interval = interval;
    s.endHour = end;
    s.minute = minute;
    snprintf(s.szCommand, sizeof s.szCommand, "%s", cmd);
    return s;
}

class Schedule : public testing::Test {
protected:
    // Gives each test the same two-line table, and no pid file, so that a write signals nobody
    // unless a test sets one up.
    void SetUp() override
    {
        RemoveAll("/var/run/crond.pid");
        WriteFile("/etc/crontab", "# system jobs\nSHELL=/bin/sh\n");
    }
};

// Writes a record, compares the line, and reads it back normalised. Bit 0 of the mask is Sunday:
// 0x41 gives "0,6", 0x2A gives "1,3,5", and all seven days give "*". Hours 8 to 20 every 4 run at
// 8, 12, 16 and 20, so runsPerDay is 4. When start and end are equal, the interval is dropped and
// one run is left, as in the record with interval 3.
TEST_F(Schedule, LinesRoundTrip)
{
    const struct {
        KIVOSCHEDULE in;
        const char* line;
        int mask, start, end, interval, runs;
    } cases[] = {
        {Record(127, 3, 0, 3, 15, "/usr/bin/daily"), "15\t3\t*\t*\t*\troot\t/usr/bin/daily", 127, 3,
         3, 0, 1},
        {Record(0x41, 0, 0, 0, 0, "/usr/bin/weekend"), "0\t0\t*\t*\t0,6\troot\t/usr/bin/weekend",
         0x41, 0, 0, 0, 1},
        {Record(0x2A, 5, 3, 5, 59, "/usr/bin/odd"), "59\t5\t*\t*\t1,3,5\troot\t/usr/bin/odd", 0x2A,
         5, 5, 0, 1},
        {Record(0x7F, 8, 4, 20, 30, "/usr/bin/every4"), "30\t8-20/4\t*\t*\t*\troot\t/usr/bin/every4",
         127, 8, 20, 4, 4},
        // Bits above Saturday are ignored.
        {Record(0x181, 23, 0, 23, 1, "/usr/bin/hi"), "1\t23\t*\t*\t0\troot\t/usr/bin/hi", 1, 23, 23, 0,
         1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.line);
        // Called again for each case, because the comparison below covers the whole file and the
        // previous case's line would still be in it.
        SetUp();
        ASSERT_EQ(KIVOScheduleSetNoHup(&c.in, 0), 0);
        EXPECT_EQ(ReadFile("/etc/crontab"), std::string("# system jobs\nSHELL=/bin/sh\n") + c.line + "\n");
        KIVOSCHEDULE out;
        // Filled with a pattern so that a field KIVOScheduleGet leaves unset shows up as a wrong
        // value.
        memset(&out, 0x55, sizeof out);
        ASSERT_EQ(KIVOScheduleGet(c.in.szCommand, &out), 1);
        EXPECT_EQ(out.wdayMask, c.mask);
        EXPECT_EQ(out.startHour, c.start);
        EXPECT_EQ(out.endHour, c.end);
        EXPECT_EQ(out.interval, c.interval);
        EXPECT_EQ(out.minute, c.in.minute);
        EXPECT_EQ(out.runsPerDay, c.runs);
        EXPECT_STREQ(out.szCommand, c.in.szCommand);
    }
}

// Lines the library would not write itself. A day above 6 adds no bit: 7 leaves the mask at 0, and
// "1,9" keeps only day 1 and logs the 9. Empty list entries are skipped, so ",2,,3," is 0xC. An
// hour of "*" reads as start 0, and words after the command are not returned. A range without a
// step, an hour above 23 and a user other than root give -1.
TEST_F(Schedule, ReadsLinesWrittenByOthers)
{
    const struct {
        const char* line;
        int result;
        int mask, start, interval;
        const char* command;
        const char* logged;
    } cases[] = {
        {"0\t4\t*\t*\t7\troot\t/bin/job", 1, 0, 4, 0, "/bin/job", nullptr},
        {"0\t4\t*\t*\t1,9\troot\t/bin/job", 1, 0x2, 4, 0, "/bin/job", "wday field exceeded. : 9"},
        {"0\t4\t*\t*\t,2,,3,\troot\t/bin/job", 1, 0xC, 4, 0, "/bin/job", nullptr},
        {"0\t*\t*\t*\t*\troot\t/bin/job", 1, 127, 0, 0, "/bin/job", nullptr},
        {"0\t2\t*\t*\t*\troot\t/bin/job --all --quiet", 1, 127, 2, 0, "/bin/job", nullptr},
        {"0\t1-5\t*\t*\t*\troot\t/bin/job", -1, 0, 0, 0, nullptr, "hour field format error. : 1-5"},
        {"0\t2-30/2\t*\t*\t*\troot\t/bin/job", -1, 0, 0, 0, nullptr, "hour field exceeded."},
        {"0\t4\t*\t*\t*\tnobody\t/bin/job", -1, 0, 0, 0, nullptr, "wday or hours field"},
        {"0\t0,1,2,3,4,5,6,7,8,9,10\t*\t*\t*\troot\t/bin/job", -1, 0, 0, 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile("/etc/crontab", std::string(c.line) + "\n");
        // Cleared per case so that a message from an earlier line can't satisfy the check below.
        ClearSyslog();
        KIVOSCHEDULE out = {};
        EXPECT_EQ(KIVOScheduleGet("/bin/job", &out), c.result);
        if (c.result == 1) {
            EXPECT_EQ(out.wdayMask, c.mask);
            EXPECT_EQ(out.startHour, c.start);
            EXPECT_EQ(out.interval, c.interval);
            EXPECT_STREQ(out.szCommand, c.command);
        }
        // A null here means that the log is not checked for this line, not that it must be empty.
        if (c.logged) {
            EXPECT_TRUE(SyslogContains(c.logged));
        }
    }
    WriteFile("/etc/crontab", "0\t4\t*\t*\t*\troot\t/bin/other\n");
    KIVOSCHEDULE out;
    // Zeroed so that ERR_NOT_FOUND must come from this call. "Not in the table" is result 0 with
    // this code, unlike the -1 for a line that can't be read.
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOScheduleGet("/bin/job", &out), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
}

// The second argument selects the mode: 1 adds a line without looking for an existing one, so two
// calls give two equal lines; 0 overwrites the first line that contains the command, or adds one
// if there is none.
TEST_F(Schedule, AppendAddsAndReplaceTakesTheFirstLineHoldingTheCommand)
{
    KIVOSCHEDULE s = Record(127, 1, 0, 1, 0, "/bin/backup");
    ASSERT_EQ(KIVOScheduleSetNoHup(&s, 1), 0);
    ASSERT_EQ(KIVOScheduleSetNoHup(&s, 1), 0);
    const std::string line = "0\t1\t*\t*\t*\troot\t/bin/backup\n";
    EXPECT_EQ(ReadFile("/etc/crontab"), "# system jobs\nSHELL=/bin/sh\n" + line + line);

    // Matching is by substring: a line of another command holding the text
    // is the first match.
    WriteFile("/etc/crontab", "0\t2\t*\t*\t*\troot\t/bin/backup-verify\n0\t1\t*\t*\t*\troot\t/bin/backup\n");
    s.minute = 45;
    // "/bin/backup" is found inside "/bin/backup-verify", so that line is the one replaced and the
    // exact match below it stays. Commands that contain one another can overwrite each other's
    // lines.
    ASSERT_EQ(KIVOScheduleSetNoHup(&s, 0), 0);
    EXPECT_EQ(ReadFile("/etc/crontab"),
              "45\t1\t*\t*\t*\troot\t/bin/backup\n0\t1\t*\t*\t*\troot\t/bin/backup\n");
    // No line for the command: added at the end.
    s = Record(127, 6, 0, 6, 5, "/bin/new");
    ASSERT_EQ(KIVOScheduleSetNoHup(&s, 0), 0);
    const std::string want = "5\t6\t*\t*\t*\troot\t/bin/new\n", text = ReadFile("/etc/crontab");
    // The sizes are unsigned, so without this check a short file would make the subtraction below
    // wrap around.
    ASSERT_GE(text.size(), want.size());
    EXPECT_EQ(text.substr(text.size() - want.size()), want);
}

TEST_F(Schedule, RefusedRecordsLeaveTheFileAlone)
{
    // One rule broken per record: no weekday among bits 0 to 6, an hour outside 0 to 23, an end
    // before the start, an interval outside 0 to 23, a minute outside 0 to 59, or a line break in
    // the command. A newline there would end the line and start a second job in the table.
    const KIVOSCHEDULE bad[] = {
        Record(0, 1, 0, 1, 0, "/bin/x"),      Record(0x80, 1, 0, 1, 0, "/bin/x"),
        Record(127, -1, 0, 1, 0, "/bin/x"),   Record(127, 24, 0, 24, 0, "/bin/x"),
        Record(127, 5, 0, 4, 0, "/bin/x"),    Record(127, 1, 24, 2, 0, "/bin/x"),
        Record(127, 1, -1, 2, 0, "/bin/x"),   Record(127, 1, 0, 1, 60, "/bin/x"),
        Record(127, 1, 0, 1, -1, "/bin/x"),   Record(127, 1, 0, 1, 0, "/bin/x\n* * * * * root /bin/evil"),
        Record(127, 1, 0, 1, 0, "/bin/x\r"),
    };
    const std::string before = ReadFile("/etc/crontab");
    for (auto s : bad) {
        SCOPED_TRACE(s.szCommand);
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOScheduleSet(&s, 0), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
        EXPECT_EQ(KIVOScheduleSetNoHup(&s, 1), -1);
    }
    // Compared once after all the refusals, so a single write by one of them would show.
    EXPECT_EQ(ReadFile("/etc/crontab"), before);
    ClearSyslog();
    EXPECT_EQ(KIVOScheduleSet(nullptr, 0), -1);
    EXPECT_TRUE(SyslogContains("KIVOScheduleSet("));
    EXPECT_TRUE(SyslogContains("PKIVOSCHEDULE is NULL"));
    // The numbers differ so that their order in the message can be seen: start 5, minute 7,
    // interval 0, end 4.
    KIVOSCHEDULE s = Record(127, 5, 0, 4, 7, "/bin/x");
    ClearSyslog();
    KIVOScheduleSet(&s, 0);
    EXPECT_TRUE(SyslogContains("time or command error 5,7,0,4,/bin/x"));
}

// The first line is 145 characters long, and the update that meets it fails and leaves the file as
// it was.
TEST_F(Schedule, CrontabUpdateEdgeCases)
{
    const std::string longLine = "0\t1\t*\t*\t*\troot\t/bin/long " + std::string(120, 'a');
    WriteFile("/etc/crontab", longLine + "\n", 0600);
    EXPECT_EQ(KIVOCrontabUpdate("/bin/long", "0 2 * * * root /bin/long", 0), -1);
    EXPECT_EQ(ReadFile("/etc/crontab"), longLine + "\n");

    // Removing what is not there succeeds and leaves the table readable by cron.
    EXPECT_EQ(KIVOCrontabUpdate("/bin/absent", nullptr, 0), 0);
    EXPECT_EQ(KIVOScheduleRemove("/bin/absent"), 0);
    struct stat st;
    ASSERT_EQ(stat("/etc/crontab", &st), 0);
    // Masking with 07777 keeps the set-id and sticky bits too, so the mode must be exactly 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(KIVOCrontabUpdate(nullptr, "x", 0), -1);
    EXPECT_EQ(KIVOScheduleRemove(nullptr), -1);
    KIVOSCHEDULE out;
    EXPECT_EQ(KIVOScheduleGet(nullptr, &out), -1);

    WriteFile("/etc/crontab", "1 1 * * * root /bin/a\n2 2 * * * root /bin/b\n");
    EXPECT_EQ(KIVOScheduleRemove("/bin/a"), 0);
    EXPECT_EQ(ReadFile("/etc/crontab"), "2 2 * * * root /bin/b\n");
}

TEST_F(Schedule, CrondIsToldToReread)
{
    KIVOSCHEDULE s = Record(127, 1, 0, 1, 0, "/bin/hup");
    // No pid file: written, nothing signalled, no failure.
    ASSERT_EQ(KIVOScheduleSet(&s, 0), 0);
    {
        // Stands in for the daemon: the library finds its pid in the pid file, and the signals it
        // gets are recorded. Received() adds up over the whole block, which is why the expected
        // lists grow.
        SignalRecorder crond("/var/run/crond.pid", "/tmp/crond.signals");
        ASSERT_GT(crond.pid(), 0);
        // Asked after each call: two HUPs still pending together arrive as one.
        const std::vector<int> none, one{SIGHUP}, two{SIGHUP, SIGHUP}, three{SIGHUP, SIGHUP, SIGHUP};
        ASSERT_EQ(KIVOScheduleSetNoHup(&s, 0), 0);
        EXPECT_EQ(crond.Received(), none);
        ASSERT_EQ(KIVOScheduleSet(&s, 0), 0);
        EXPECT_EQ(crond.Received(), one);
        // Nothing was changed, so nothing is signalled. The next two calls do change the table,
        // and each adds one HUP.
        ASSERT_EQ(KIVOCrontabUpdate("/bin/hup", nullptr, 0), 0);
        EXPECT_EQ(crond.Received(), one) << "the removal of a line that is not there";
        ASSERT_EQ(KIVOCrontabUpdate("/bin/hup2", "0 1 * * * root /bin/hup2", 1), 0);
        EXPECT_EQ(crond.Received(), two);
        ASSERT_EQ(KIVOScheduleRemove("/bin/hup2"), 0);
        EXPECT_EQ(crond.Received(), three);
    }
    // A pid file naming a process that is gone: logged, still a success.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    WriteFile("/var/run/crond.pid", std::to_string(gone) + "\n");
    ClearSyslog();
    EXPECT_EQ(KIVOScheduleSet(&s, 0), 0);
    EXPECT_TRUE(SyslogContains("Failed to hup crond"));
    RemoveAll("/var/run/crond.pid");
}

// Debian's cron reads the table the library wrote: started in the root in
// the foreground, it must find nothing wrong with any of its lines. A broken
// line first shows that its complaints are seen.
class RealCron {
public:
    // Starts cron as a child; the destructor ends it, so one block holds one running daemon. Check
    // Started() before judging the log, since silence means nothing until the tables are loaded.
    RealCron()
    {
        RemoveAll("/var/run/crond.pid");
        // What the cron package lays down: its group and spool folder.
        if (ReadFile("/etc/group").find("\ncrontab:") == std::string::npos)
            WriteFile("/etc/group", ReadFile("/etc/group") + "crontab:x:101:\n");
        kivo::test::Run("mkdir -p /var/spool/cron/crontabs /etc/cron.d /run");
        // Only a first start after boot says it has read its tables.
        RemoveAll("/run/crond.reboot");
        pid_ = fork();
        if (pid_ == 0) {
            // Puts cron in a process group of its own, so the destructor can also reach the jobs
            // it has started without hitting the test itself.
            setpgid(0, 0);
            execl("/usr/sbin/cron", "cron", "-f", "-L", "15", (char*)nullptr);
            // Reached only if the exec fails; the child must not go on running the tests as a
            // second copy.
            _exit(127);
        }
    }
    ~RealCron()
    {
        // If fork failed, pid_ is -1, and kill(-1) would signal every process it is allowed to.
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            // The second kill covers a child that has not yet reached setpgid: its group does not
            // exist then, and the first kill finds nothing.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        // Later tests expect no pid file, and a stale one would make the library signal a pid that
        // is gone.
        RemoveAll("/var/run/crond.pid");
    }
    // Waits until cron has read its tables (it says so after loading them).
    bool Started() const { return SyslogContains("Running @reboot jobs"); }

private:
    pid_t pid_ = -1;
};

// "rror" matches both "Error" and "error". Only lines that mention cron count, so messages from
// others in the same log don't.
bool CronComplained()
{
    for (const auto& l : SyslogLines())
        if (l.find("cron") != std::string::npos &&
            (l.find("rror") != std::string::npos || l.find("bad ") != std::string::npos))
            return true;
    return false;
}

TEST_F(Schedule, CronAcceptsTheWrittenTable)
{
    ASSERT_TRUE(FileExists("/usr/sbin/cron"));
    // Minute 61 is out of range, so cron must complain. Without this first half, the silence
    // expected in the second would prove nothing.
    WriteFile("/etc/crontab", "SHELL=/bin/sh\n61\t1\t*\t*\t*\troot\t/bin/true\n");
    ClearSyslog();
    {
        RealCron cron;
        ASSERT_TRUE(cron.Started()) << testing::PrintToString(SyslogLines());
        EXPECT_TRUE(CronComplained());
    }

    WriteFile("/etc/crontab", "SHELL=/bin/sh\n");
    const KIVOSCHEDULE records[] = {
        Record(127, 3, 0, 3, 15, "/bin/true"), Record(0x41, 0, 0, 0, 0, "/bin/echo weekend"),
        Record(0x2A, 8, 4, 20, 30, "/usr/bin/env every4"), Record(0x7F, 5, 3, 5, 59, "/bin/sleep 0"),
    };
    // Added one after the other, so cron sees single days, all days, an hour range with a step and
    // commands with arguments in one table.
    for (auto r : records)
        ASSERT_EQ(KIVOScheduleSetNoHup(&r, 1), 0);
    // Replaces the line of the last record with one passed in as finished text, so such a line
    // goes through cron's check too.
    ASSERT_EQ(KIVOCrontabUpdate("/bin/sleep 0", "1\t2\t*\t*\t1,2\troot\t/bin/sleep 1", 0), 0);
    // Removes the complaints about the broken table, which would otherwise count against this one.
    ClearSyslog();
    {
        RealCron cron;
        ASSERT_TRUE(cron.Started()) << testing::PrintToString(SyslogLines());
        EXPECT_FALSE(CronComplained()) << ReadFile("/etc/crontab");
    }
}

}  // namespace
