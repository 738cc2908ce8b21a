// The migration table: what moving the disks to another model leaves behind.
#include <csignal>
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kvlib_lock.h"
#include "kvlib_log.h"
#include "step_fixture.h"
#include "steps/config_steps.h"
#include "steps/migrate/migrate_steps.h"

using namespace kivo::test;

namespace {

// Runs the model-migration steps on files laid out beforehand, then checks the return value, the
// files left behind and the log lines. Table-style cases give a name, the files before, the files
// after, the expected result and optional log texts; std::nullopt stands for a file that is
// absent. The event log and domain tests use fixtures that rebuild their starting files, and their
// loops call SetUp again because a row may start from what the row before changed. Steps are run a
// second time in many places, since a repeated walk must succeed without further changes.
const std::string kInfo = "/etc/kivoinfo.conf";
const std::string kDefaults = "/etc.defaults/kivoinfo.conf";

// A child holding the settings lock until it is killed.
pid_t HoldSettingsLock()
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    // The child reports through the pipe only after its lock attempt, so the parent cannot go on
    // before the outcome is known. On success the caller owns the returned child and must kill and
    // reap it, because the child pauses forever.
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const char ok = KVLIBCFileLock(KVLIB_LOCK_INFO_EX, 1) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        for (;;)
            pause();
    }
    // With the parent's write end closed, a child that dies before writing makes the read return
    // end of file, and ok stays 'n' instead of the read blocking.
    close(ready[1]);
    char ok = 'n';
    (void)!read(ready[0], &ok, 1);
    close(ready[0]);
    return ok == 'y' ? pid : -1;
}

TEST(MigrationSteps, ConfiguredFlagUnlessAnInstallerFinished)
{
    const std::string info = "hostname=\"nas\"\nconfigured=\"yes\"\n";
    // Either marker file alone keeps configured="yes", even when it is empty; with both absent the
    // flag turns to "no" and hostname stays as it was.
    const StepCase cases[] = {
        {"no marker", {{kInfo, info}, {"/.WEBINST_OK", std::nullopt}, {"/.GRINST_OK", std::nullopt}},
         {{kInfo, "hostname=\"nas\"\nconfigured=\"no\"\n"}}, 0,
         {"[MigrateSetConfigureToNo] Success to set 'configured' of /etc/kivoinfo.conf to no"}},
        {"web installer", {{kInfo, info}, {"/.WEBINST_OK", ""}, {"/.GRINST_OK", std::nullopt}}, {{kInfo, info}}, 0},
        {"other installer", {{kInfo, info}, {"/.WEBINST_OK", std::nullopt}, {"/.GRINST_OK", ""}}, {{kInfo, info}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(MigrateSetConfigureToNo, c);
    // The last case leaves this marker behind. It has to go before the folder check, or the step
    // would keep the flag because of it and the folder would prove nothing.
    RemoveAll("/.GRINST_OK");

    // A marker folder is no finished installation.
    LayFiles({{kInfo, info}});
    MustRun("mkdir -p /.WEBINST_OK");
    EXPECT_EQ(MigrateSetConfigureToNo(), 0);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nconfigured=\"no\"\n");
    RemoveAll("/.WEBINST_OK");
}

TEST(MigrationSteps, ConfiguredFlagStaysWhenTheSettingsLockIsBusy)
{
    const std::string info = "configured=\"yes\"\n";
    LayFiles({{kInfo, info}, {"/.WEBINST_OK", std::nullopt}, {"/.GRINST_OK", std::nullopt}});
    const pid_t holder = HoldSettingsLock();
    // Unless the child really holds the lock, the step could take it and succeed, so the test
    // stops here rather than report a misleading failure.
    ASSERT_GT(holder, 0);
    ClearSyslog();
    EXPECT_EQ(MigrateSetConfigureToNo(), -1);
    // The child is killed and reaped before the remaining checks, so a failed expectation leaves
    // no process behind that still holds the lock.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_TRUE(SyslogContains("[MigrateSetConfigureToNo] Failed to set 'configured' of /etc/kivoinfo.conf to no"));
}

TEST(MigrationSteps, MaxLanPortOfThisModel)
{
    // The value comes from the defaults file: 4 becomes 2 in place, and the line after it is
    // untouched.
    RunStepCaseTwice(MigrateCheckInfoMaxLanPort,
                     {"two ports", {{kDefaults, "maxlanport=\"2\"\n"}, {kInfo, "maxlanport=\"4\"\nhostname=\"nas\"\n"}},
                      {{kInfo, "maxlanport=\"2\"\nhostname=\"nas\"\n"}}, 0, {"[MigrateCheckInfoMaxLanPort] Success !"}});
    // Without a default there is nothing to copy, so the step fails and the old 4 stays. The
    // expected text stops after "0x2000" so that the rest of the error code may vary.
    RunStepCase(MigrateCheckInfoMaxLanPort,
                {"no default", {{kDefaults, "hostname=\"x\"\n"}, {kInfo, "maxlanport=\"4\"\n"}},
                 {{kInfo, "maxlanport=\"4\"\n"}}, -1,
                 {"[MigrateCheckInfoMaxLanPort] failed to get maxlanport from /etc.defaults/kivoinfo.conf errno=[0x2000",
                  "[MigrateCheckInfoMaxLanPort] Failed !"}});
}

TEST(MigrationSteps, WirelessFilesGoWhereTheModelHasNoCard)
{
    const std::string scripts = "/etc/sysconfig/network-scripts/";
    // The order matters: below, entry 3 is edited by index as ifcfg-eth0, the last entry is the
    // file that survives, and the half set starts at entry 3.
    const StepFiles wifi = {
        {scripts + "ifcfg-wlan0", "DEVICE=wlan0\n"},
        {scripts + "ifcfg-lbr0", "DEVICE=lbr0\n"},
        {scripts + "ifcfg-br0", "DEVICE=br0\n"},
        {scripts + "ifcfg-eth0", "DEVICE=eth0\nBRIDGE=lbr0\nONBOOT=yes\n"},
        {"/usr/kivo/etc/pci-wireless.info", "card\n"},
        {"/etc/dhcpd/dhcpd-lbr0-lbr0.info", "x\n"},
        {"/etc/dhcpd/dhcpd-lbr0-lbr0.conf", "x\n"},
        {"/etc/hostapd/hostapd-wlan0.info", "x\n"},
        {"/etc/hostapd/hostapd-wlan0.conf", "x\n"},
        {"/etc/hostapd/hostapd-wlan1.conf", "kept\n"},
    };
    StepFiles gone;
    for (const StepFile& f : wifi)
        gone.push_back({f.path, std::nullopt});
    // The wired interface loses its BRIDGE line, which names the removed lbr0, but keeps its other
    // lines.
    gone[3] = {scripts + "ifcfg-eth0", "DEVICE=eth0\nONBOOT=yes\n"};
    // The wlan1 file is not among those the step removes, so its expected content is the original
    // one.
    gone.back() = wifi.back();

    StepFiles supported = wifi;
    // Upper-case "YES" counts as support, and then the whole set must survive.
    supported.push_back({kDefaults, "support_pci_wifi=\"YES\"\n"});
    RunStepCaseTwice(MigrateRemoveWifiConf, {"card", supported, wifi, 0});
    StepFiles unsupported = wifi;
    unsupported.push_back({kDefaults, "support_pci_wifi=\"no\"\n"});
    RunStepCaseTwice(MigrateRemoveWifiConf, {"no card", unsupported, gone, 0});
    // Half of them missing: still 0.
    StepFiles half(wifi.begin() + 3, wifi.end());
    // An empty defaults file counts as no support. Entries 0 to 2 are not laid in this case; they
    // are missing because the case before removed them.
    half.push_back({kDefaults, ""});
    RunStepCaseTwice(MigrateRemoveWifiConf, {"some missing", half, gone, 0});
}

// Lays one log file for each class that has a path, so that a test can count how many survive the
// step.
class EventLogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running system: little-endian, alignment 8 by the database tool.
        InstallFake("/usr/kivo/pgsql/bin/pg_controldata", "echo 8");
        RemoveAll("/etc/kivolog.conf");
        // SetUp runs again for each row of the test; without clearing, the second row would hold
        // 14 paths and Kept() would count each file twice.
        paths_.clear();
        // Class 4 is left out because it has no log path, as the check after the loop confirms.
        // That leaves seven files, the 7 expected from Kept().
        for (int c : {1, 2, 3, 5, 6, 7, 8}) {
            char sz[64];
            ASSERT_EQ(KIVOLogFilePathGet(c, sz, sizeof(sz)), 0);
            paths_.push_back(sz);
            WriteFile(sz, "log of class " + std::to_string(c));
        }
        char sz[64];
        ASSERT_EQ(KIVOLogFilePathGet(4, sz, sizeof(sz)), -1);
        // The saved data of the old system must be absent at the start, or the row without an old
        // system would see the words of the row before.
        RemoveAll("/.old_patch_info");
    }
    void OldSystem(const std::string& endian, const std::string& align)
    {
        WriteFile("/.old_patch_info/kivoinfo.conf", "unique=\"kivo_x86_64_ds\"\n");
        WriteFile("/.old_patch_info/.system_info/endian", endian + "\n");
        WriteFile("/.old_patch_info/.system_info/pgsql_alignment", align + "\n");
    }
    int Kept() const
    {
        int n = 0;
        for (const std::string& p : paths_)
            n += FileExists(p);
        return n;
    }
    std::vector<std::string> paths_;
};

TEST_F(EventLogs, KeptFromTheSamePlatformOnly)
{
    struct Row {
        const char* name;
        const char* endian;  // nullptr: no "/.old_patch_info"
        const char* align;
        // 1 means same, 0 means different and -1 means that there is no old system to compare
        // with.
        int sameEndian, sameAlign;
        bool kept;
    };
    // The old system's words are set against the byte order this build runs in.
    const bool big = std::endian::native == std::endian::big;
    const char* own = big ? "big" : "little";
    const char* other = big ? "little" : "big";
    // Both properties must match for the logs to stay. Alignment is compared with the 8 printed by
    // the fake tool, so "4" differs even when the byte order agrees.
    const Row rows[] = {
        {"same", own, "8", 1, 1, true},
        {"other byte order", other, "8", 0, 1, false},
        {"other alignment", own, "4", 1, 0, false},
        {"no old system", nullptr, nullptr, -1, -1, false},
    };
    for (const Row& r : rows) {
        // Brings back the logs that the row before may have deleted and drops its old system data.
        SetUp();
        if (r.endian)
            OldSystem(r.endian, r.align);
        EXPECT_EQ(IsSameEndian(), r.sameEndian) << r.name;
        EXPECT_EQ(IsSameMaxAlign(), r.sameAlign) << r.name;
        ClearSyslog();
        EXPECT_EQ(MigrateCheckKivoLog(), 0) << r.name;
        EXPECT_EQ(Kept(), r.kept ? 7 : 0) << r.name;
        if (!r.kept) {
            EXPECT_TRUE(SyslogContains("Clean old syslog file (endian: " + std::to_string(r.sameEndian) +
                                       ", align: " + std::to_string(r.sameAlign) + ")."))
                << r.name;
            EXPECT_TRUE(SyslogContains("unlink [" + paths_[0] + "]")) << r.name;
            // Nothing left to remove is no failure.
            EXPECT_EQ(MigrateCheckKivoLog(), 0) << r.name;
        } else {
            EXPECT_TRUE(SyslogContains("Preserve old syslog file.")) << r.name;
        }
    }
}

}  // namespace

namespace {

const std::string kSmbConf = "/usr/kivo/etc/smb.conf";
const std::string kAds = "[global]\n\tsecurity=ads\n\trealm=CORP.EXAMPLE\n\tworkgroup=CORP\n\tserver string=files\n";

class DomainMigration : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallFake("/usr/kivo/bin/net", "echo \"$@\" >> /tmp/fake.net.args");
        InstallFake("/usr/kivo/bin/wbinfo", "exit 1");
        RemoveAll("/tmp/fake.net.args");
        WriteFile("/etc/nsswitch.conf", "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\n");
        WriteFile(kInfo, "domainjoined=\"yes\"\nenableduserhome=\"yes\"\nrunsamba=\"yes\"\n");
    }
};

TEST_F(DomainMigration, SkippedWhereTheModelKeepsItOrThereIsNone)
{
    struct Row {
        const char* name;
        const char* support;
        std::string smb;
        const char* logged;
    };
    // The domain settings are removed only when support is 0 and enabled is 1. These rows cover
    // other pairs, and a file without [global] counts as not enabled.
    const Row rows[] = {
        {"not joined", "no", "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n", "(is_support: 0, is_enabled: 0)"},
        {"supported", "yes", kAds, "(is_support: 1, is_enabled: 1)"},
        {"no [global]", "no", "[homes]\n\tpath=/x\n", "(is_support: 0, is_enabled: 0)"},
    };
    for (const Row& r : rows) {
        SetUp();
        // Read after SetUp, so the expected settings are exactly those the step starts with.
        const std::string info = ReadFile(kInfo);
        RunStepCaseTwice(MigrateCheckDomainConf,
                         {r.name, {{kDefaults, std::string("supportdomain=\"") + r.support + "\"\n"}, {kSmbConf, r.smb}},
                          {{kSmbConf, r.smb}, {kInfo, info}}, 0,
                          {std::string("[MigrateCheckDomainConf] Skip removing domain config ") + r.logged}});
    }
}

TEST_F(DomainMigration, AJoinedDeviceOfAModelWithoutDomainsGoesBackToAWorkgroup)
{
    // This is the pair that leads to removal: the model has no domain support while smb.conf still
    // says security=ads.
    LayFiles({{kDefaults, "supportdomain=\"no\"\n"}, {kSmbConf, kAds}});
    ClearSyslog();
    ASSERT_EQ(MigrateCheckDomainConf(), 0);
    EXPECT_TRUE(SyslogContains("[MigrateCheckDomainConf] Success to removing config of domain"));
    EXPECT_EQ(UPDTGetDomainState(), 0);
    const std::string smb = ReadFile(kSmbConf);
    EXPECT_NE(smb.find("security=user"), std::string::npos) << smb;
    EXPECT_NE(smb.find("workgroup=WORKGROUP"), std::string::npos) << smb;
    const std::string info = ReadFile(kInfo);
    EXPECT_NE(info.find("domainjoined=\"no\""), std::string::npos) << info;
    EXPECT_NE(info.find("enableduserhome=\"no\""), std::string::npos) << info;
    // The second walk finds a workgroup member.
    ClearSyslog();
    // The first call left security=user, so the device now counts as not enabled and the step
    // takes the skip path.
    EXPECT_EQ(MigrateCheckDomainConf(), 0);
    EXPECT_TRUE(SyslogContains("(is_support: 0, is_enabled: 0)"));
}

}  // namespace
