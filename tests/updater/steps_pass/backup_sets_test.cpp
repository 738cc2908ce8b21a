// The steps that work through the backup-set services: the stored pass codes
// of the network and cloud sets, the server names of the network sets, and
// the old USB backup turned into the local set "MyBackupSet" with its
// schedule.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "devroot.h"
#include "helper_process.h"
#include "kivo_backup.h"
#include "kivo_schedule.h"
#include "pass_fixture.h"
#include "services_fixture.h"
#include "step_fixture.h"
#include "steps/config_steps.h"
#include "steps/pass/pass_steps.h"

using namespace kivo::test;

namespace {

// Checks the backup-set steps mostly through the services' own readers, so a file counts as right
// when the sets can be read from it; raw text is compared where lines must stay untouched. The
// pass code and server name tests lay set files directly. The local backup tests start from
// settings keys and a crontab row, and expect a set, a moved schedule and no old keys. Steps are
// run again to show that their own output is stable.
const char* kBackupSetsNet = "/etc/kivonetbkp.conf";
const char* kBackupSetsS3 = "/etc/kivonetbkps3.conf";
const char* kBackupSetsLocal = "/etc/kivolocalbkp.conf";
const char* kBackupSetsInfo = "/etc/kivoinfo.conf";
const char* kBackupSetsDefaults = "/etc.defaults/kivoinfo.conf";

// "<set>=<field>" of every set of one kind, as the backup services read them.
template <typename Set>
std::vector<std::string> Fields(int kind, char* Set::*field)
{
    // The member pointer selects the text to collect, so one function serves the network and the
    // cloud sets. The kind passed in has to match the type Set, because the reader returns untyped
    // pointers that are cast to it.
    void** sets = nullptr;
    const int n = KIVOBackupConfGetAll(&sets, kind);
    std::vector<std::string> texts;
    // A failed read with a negative count skips the loop and gives an empty list, which then
    // differs from the expected sets.
    for (int i = 0; i < n; ++i) {
        const Set* s = static_cast<Set*>(sets[i]);
        // A field without a value may be NULL, from which a string cannot be built; it is shown as
        // empty text.
        texts.push_back(std::string(s->szSection) + "=" + (s->*field ? s->*field : ""));
    }
    if (n > 0)
        KIVOBackupConfFreeAll(sets, n, kind);
    return texts;
}

// 13 is four groups of three and one byte over. In base64 such a last group has unused bits, so
// more than one text can decode to the same pass code.
const std::string kPass = "set-pass-13ch";  // 13 bytes: the last group is padded

// The set reader names a set's default folder after the device and its
// first card: a namespace with both, entered once for the program.
class BackupSetSteps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InEth0Namespace()); }
    static bool InEth0Namespace()
    {
        // Each suite built on this class calls here, LocalBackup included. The static keeps the
        // first result, so the namespace is entered once and a failure is reported to every suite.
        static const bool entered = EnterEth0Namespace();
        return entered;
    }
};

}  // namespace

TEST_F(BackupSetSteps, StoredPassCodesOfTheSets)
{
    const std::string stored = StoredForm(kPass);
    // Decodes to the same pass code but is not the text the encoder would write.
    const std::string odd = NonCanonical(stored);
    // If both texts were equal, the sets would need no change and the test would prove nothing.
    ASSERT_NE(odd, stored);
    const std::string untouched = "[empty]\n\tbkp_server=\"nas2\"\n\tserver_pass=\"\"\n";
    LayFiles({
        {kBackupSetsNet, "[srv1]\n\tbkp_server=\"nas1\"\n\tserver_pass=\"" + odd + "\"\n" + untouched +
                   "[same]\n\tserver_pass=\"" + stored + "\"\n",
         0600},
        {kBackupSetsS3, "[cloud]\n\taccesskey=\"AK\"\n\tsecretkey=\"" + odd + "\"\n", 0600},
        {"/etc/mysql.pass", std::nullopt},
        {"/etc/rsyncd.secrets", std::nullopt},
    });
    ClearSyslog();
    ASSERT_EQ(UpdateNetBkp(), 0);
    // srv1 gets the encoder's text, the empty pass code stays empty instead of being encoded, and
    // the set that was right already is unchanged.
    EXPECT_EQ(Fields<KIVONETBKPCONF>(KIVO_BKP_KIND_NET, &KIVONETBKPCONF::szServerPass),
              (std::vector<std::string>{"srv1=" + stored, "empty=", "same=" + stored}));
    EXPECT_EQ(Fields<KIVONETBKPS3CONF>(KIVO_BKP_KIND_S3, &KIVONETBKPS3CONF::szSecretKey), (std::vector<std::string>{"cloud=" + stored}));
    EXPECT_EQ(PlainOf(stored), kPass);
    const std::string net = ReadFile(kBackupSetsNet);
    // The set without a pass code must keep its lines exactly, although its neighbours in the same
    // file are rewritten.
    EXPECT_NE(net.find(untouched), std::string::npos) << net;
    // Neither the plain pass code nor one of its encoded texts may reach the syslog, as each of
    // them reveals it.
    for (const std::string& line : SyslogLines())
        for (const std::string& form : {kPass, stored, odd})
            EXPECT_EQ(line.find(form), std::string::npos) << line;

    // The second walk finds every text in the form the encoder writes.
    const std::string s3 = ReadFile(kBackupSetsS3);
    ASSERT_EQ(UpdateNetBkp(), 0);
    EXPECT_EQ(ReadFile(kBackupSetsNet), net);
    EXPECT_EQ(ReadFile(kBackupSetsS3), s3);
}

TEST_F(BackupSetSteps, UndecodableSetPassStays)
{
    // The "*" is no base64 character, so the text cannot be decoded. It must stay, since replacing
    // it would lose the only copy.
    const std::string net = "[srv1]\n\tserver_pass=\"not*base64\"\n";
    LayFiles({{kBackupSetsNet, net, 0600}, {kBackupSetsS3, std::nullopt}});
    ClearSyslog();
    EXPECT_EQ(UpdateNetbkpConf(), -1);
    EXPECT_EQ(ReadFile(kBackupSetsNet), net);
    EXPECT_TRUE(SyslogContains("UpdateNetbkpConf, err: -1"));
    // The store's failure is its own: the step goes on and succeeds.
    EXPECT_EQ(UpdateNetBkp(), 0);
    EXPECT_EQ(ReadFile(kBackupSetsNet), net);
    // No set file at all: nothing to read, nothing to do.
    LayFiles({{kBackupSetsNet, std::nullopt}});
    EXPECT_EQ(UpdateNetbkpConf(), 0);
    // The cloud set file was already removed at the start of the test, so both steps run without
    // their file.
    EXPECT_EQ(UpdateS3NetbkpConf(), 0);
}

TEST_F(BackupSetSteps, ServerNamesLoseTheirStar)
{
    const std::string kept = "[plain]\n\tbkp_server=\"nas3\"\n\tbkp_ip=\"10.0.0.7\"\n";
    LayFiles({{kBackupSetsNet,
               "[same-ip]\n\tbkp_server=\"*10.0.0.5\"\n\tbkp_ip=\"10.0.0.5\"\n"
               "[named]\n\tbkp_server=\"*nas2\"\n\tbkp_ip=\"10.0.0.6\"\n" +
                   kept + "[bare-ip]\n\tbkp_server=\"10.0.0.8\"\n\tbkp_ip=\"10.0.0.8\"\n",
               0600}});
    ClearSyslog();
    ASSERT_EQ(UpdateNetbkpConfigServerName(), 0);
    EXPECT_EQ(Fields<KIVONETBKPCONF>(KIVO_BKP_KIND_NET, &KIVONETBKPCONF::szServer),
              (std::vector<std::string>{"same-ip=", "named=nas2", "plain=nas3", "bare-ip="}));
    const std::string once = ReadFile(kBackupSetsNet);
    // The set that needs no change keeps its lines, byte for byte, between rewritten ones.
    EXPECT_NE(once.find(kept), std::string::npos) << once;
    EXPECT_TRUE(SyslogContains("UpdateNetbkpConfigServerName, retVal: 0"));
    ASSERT_EQ(UpdateNetbkpConfigServerName(), 0);
    EXPECT_EQ(ReadFile(kBackupSetsNet), once);

}

// Starts without a local set and with the old USB backup scheduled for 03:15 every day; 127 has
// the bits of all seven weekdays set. The crontab is laid before the schedule is added, as the
// other order would wipe the row. The settings with the old keys are left to each test.
class LocalBackup : public BackupSetSteps {
protected:
    void SetUp() override
    {
        LayFiles({{kBackupSetsLocal, std::nullopt},
                  {kBackupSetsDefaults, "unique=\"nas\"\nmaxshares=\"256\"\n"},
                  {SZF_CRONTAB, "SHELL=/bin/sh\n"}});
        KIVOSCHEDULE old = {};
        old.wdayMask = 127;
        old.startHour = 3;
        old.endHour = 3;
        old.minute = 15;
        std::snprintf(old.szCommand, sizeof(old.szCommand), "%s", "/usr/kivo/bin/kivousbbkp");
        ASSERT_EQ(KIVOScheduleSetNoHup(&old, 1), 0);
        ClearSyslog();
    }

};

TEST_F(LocalBackup, UsbBackupBecomesMyBackupSet)
{
    WriteFile(kBackupSetsInfo, "hostname=\"nas\"\nusbbkpshares=\"music,photo\"\nusbbkpid=\"20090315143000-7f3a\"\n"
                     "usbbkpresult=\"ok\"\n");
    // A helper process runs as crond, with its pid file, before the step changes the crontab.
    NamedHelper crond("crond", "crond", SZF_CROND_PID);
    ASSERT_EQ(UpdateLocalbkp(), 0);

    void** sets = nullptr;
    // Asserted, because the lines below use the first entry.
    ASSERT_EQ(KIVOBackupConfGetAll(&sets, KIVO_BKP_KIND_LOCAL), 1);
    const auto* set = static_cast<PKIVOLOCALBKPCONF>(sets[0]);
    EXPECT_STREQ(set->szSection, "MyBackupSet");
    EXPECT_EQ(set->destType, KIVO_BKP_DEST_USBBKP);
    EXPECT_STREQ(set->szDestId, "20090315143000-7f3a");
    EXPECT_STREQ(set->szDestShare, "usbbackup");
    // The comma list "music,photo" becomes paths with a colon between them.
    EXPECT_STREQ(set->szFolders, "/music:/photo");
    // Taken from the 14 digits at the start of the id, 20090315143000; the seconds are dropped.
    // The id itself is kept whole as the destination id.
    EXPECT_STREQ(set->szLastBkpTime, "2009/03/15 14:30");
    EXPECT_STREQ(set->szLastBkpResult, "ok");
    KIVOBackupConfFreeAll(sets, 1, KIVO_BKP_KIND_LOCAL);
    // All three old keys are gone and other settings stay, so a later walk has nothing left to
    // convert.
    EXPECT_EQ(ReadFile(kBackupSetsInfo), "hostname=\"nas\"\n");

    KIVOSCHEDULE moved = {};
    // The result is the number of rows found: none may be left for the old command, or both
    // backups would run.
    EXPECT_EQ(KIVOScheduleGet("/usr/kivo/bin/kivousbbkp", &moved), 0);
    const std::string crontab = ReadFile(SZF_CRONTAB);
    EXPECT_NE(crontab.find("/usr/kivo/bin/kivolocalbkp -a \"MyBackupSet\""), std::string::npos) << crontab;
    KIVOSCHEDULE now = {};
    ASSERT_EQ(KIVOScheduleGet("/usr/kivo/bin/kivolocalbkp", &now), 1);
    // The new row takes over the time and weekdays of the old one.
    EXPECT_EQ(now.minute, 15);
    EXPECT_EQ(now.startHour, 3);
    EXPECT_EQ(now.wdayMask, 127);

    // The second walk finds the set made: nothing to do.
    const std::string local = ReadFile(kBackupSetsLocal);
    EXPECT_EQ(UpdateLocalbkp(), 0);
    EXPECT_EQ(ReadFile(kBackupSetsLocal), local);
    EXPECT_EQ(ReadFile(SZF_CRONTAB), crontab);
}

TEST_F(LocalBackup, OddIdsAndSharesCounts)
{
    struct Row {
        const char* name;
        std::string info;
        std::string defaults;
        int result;
        // Also selects the checks: NULL expects a failed step that leaves everything in place,
        // while empty text expects a set without a last backup time.
        const char* lastTime;  // nullptr: no set made
    } rows[] = {
        {"id of eight numbers", "usbbkpshares=\"music\"\nusbbkpid=\"20090315-x\"\n", "maxshares=\"256\"\n", 0, ""},
        {"month 13", "usbbkpshares=\"music\"\nusbbkpid=\"20091315143000-x\"\n", "maxshares=\"256\"\n", 0, ""},
        {"no id", "usbbkpshares=\"music\"\n", "maxshares=\"256\"\n", 0, ""},
        {"no share count", "usbbkpshares=\"music\"\n", "unique=\"nas\"\n", -1, nullptr},
        {"share count 0", "usbbkpshares=\"music\"\n", "maxshares=\"0\"\n", -1, nullptr},
    };
    for (const Row& row : rows) {
        // Each row starts without a local set and with its own settings. The crontab is not laid
        // again, so the old schedule from SetUp() is there for the first row only.
        LayFiles({{kBackupSetsLocal, std::nullopt}, {kBackupSetsInfo, row.info}, {kBackupSetsDefaults, row.defaults}});
        EXPECT_EQ(UpdateLocalbkp(), row.result) << row.name;
        // A missing share count and a count of 0 both end in -1 before anything is written, so the
        // old keys remain for another try.
        if (!row.lastTime) {
            EXPECT_FALSE(FileExists(kBackupSetsLocal)) << row.name;
            EXPECT_EQ(ReadFile(kBackupSetsInfo), row.info) << row.name;
            continue;
        }
        void** sets = nullptr;
        ASSERT_EQ(KIVOBackupConfGetAll(&sets, KIVO_BKP_KIND_LOCAL), 1) << row.name;
        // An id with only eight digits, one with month 13 and a missing id do not stop the
        // conversion; only the time stays empty.
        EXPECT_STREQ(static_cast<PKIVOLOCALBKPCONF>(sets[0])->szLastBkpTime, row.lastTime) << row.name;
        // The shares are converted whatever the id looks like.
        EXPECT_STREQ(static_cast<PKIVOLOCALBKPCONF>(sets[0])->szFolders, "/music") << row.name;
        KIVOBackupConfFreeAll(sets, 1, KIVO_BKP_KIND_LOCAL);
    }
}
