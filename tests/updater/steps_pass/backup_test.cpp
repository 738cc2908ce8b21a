// Backup sets, package start scripts, SNMP, the old mail server, the domain's
// DNS server and the dynamic-DNS heartbeat, over an older build's files.
#include <gtest/gtest.h>
#include <string>

#include "devroot.h"
#include "step_fixture.h"
#include "steps/backup/backup_steps.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

// The first three files hold backup sets, one per section. The settings in kBackupInfo and
// kBackupDefaults work as a pair in the SNMP cases: a key in the first overrides the same key in
// the second.
const char* kBackupLocal = "/etc/kivolocalbkp.conf";
const char* kBackupNet = "/etc/kivonetbkp.conf";
const char* kBackupS3 = "/etc/kivonetbkps3.conf";
const char* kBackupInfo = "/etc/kivoinfo.conf";
const char* kBackupDefaults = "/etc.defaults/kivoinfo.conf";
const char* kSnmpd = "/usr/kivo/etc/snmpd.conf";

// Undoes what the failure cases do to files under /etc, so that the tests can share the same
// paths.
class BackupSteps : public ::testing::Test {
protected:
    // Two tests set the immutable flag with chattr +i, and such a file cannot be written, renamed
    // or removed even by root. Clearing it here also covers a test that ended early on a failed
    // assertion; a flag left behind would stop later tests from laying out their files.
    void TearDown() override { kivo::test::Run("chattr -i /etc/*.conf 2>/dev/null"); }
};

}  // namespace

TEST_F(BackupSteps, SetsNameFoldersInsteadOfShares)
{
    // One set for each starting state: "daily" has shares only, "done" has both keys, and "new"
    // has folders only.
    const std::string local = "[daily]\n\tdest=\"usb1\"\n\tbkp_shares=\"music,photo\"\n\tlast=\"\"\n"
                              "[done]\n\tbkp_folders=\"/docs\"\n\tbkp_shares=\"docs\"\n"
                              "[new]\n\tbkp_folders=\"/a:/b\"\n";
    // A share list becomes a folder list by putting a slash before each name and a colon in place
    // of each comma, so "music,photo" turns into "/music:/photo" on the same line of the section.
    // Where folders are already set they win and the shares line is dropped; a set with folders
    // only stays as it is.
    const std::string localNew = "[daily]\n\tdest=\"usb1\"\n\tbkp_folders=\"/music:/photo\"\n\tlast=\"\"\n"
                                 "[done]\n\tbkp_folders=\"/docs\"\n"
                                 "[new]\n\tbkp_folders=\"/a:/b\"\n";
    // The comment above the first section and the key after the converted one must both survive
    // the rewrite.
    const std::string net = "# sets\n[srv]\n\tbkp_shares=\"home\"\n\tserver=\"10.0.0.9\"\n";
    const std::string netNew = "# sets\n[srv]\n\tbkp_folders=\"/home\"\n\tserver=\"10.0.0.9\"\n";
    // The middle set has neither key. The step stops there with [one] already converted and [two]
    // still old, and both states are expected in the saved file.
    const std::string broken = "[one]\n\tbkp_shares=\"a\"\n[none]\n\tdest=\"x\"\n[two]\n\tbkp_shares=\"b\"\n";
    // Each row gives a name, the files before, the files after, the step's result and, in some
    // rows, log text to look for. std::nullopt stands for a file that does not exist, so the rows
    // without a network or S3 file also check that the step does not create one.
    const StepCase cases[] = {
        {"three files", {{kBackupLocal, local, 0600}, {kBackupNet, net, 0600}, {kBackupS3, "[s3]\n\tbkp_shares=\"\"\n", 0600}},
         {{kBackupLocal, localNew, 0600}, {kBackupNet, netNew, 0600}, {kBackupS3, "[s3]\n\tbkp_folders=\"\"\n", 0600}}, 0,
         {"UpdateBkpSharesToFolders, err: 0"}},
        {"no network file", {{kBackupLocal, local}, {kBackupNet, std::nullopt}, {kBackupS3, std::nullopt}},
         {{kBackupLocal, localNew}, {kBackupNet, std::nullopt}, {kBackupS3, std::nullopt}}, 0},
        {"a set without shares stops the step before the network file",
         {{kBackupLocal, broken}, {kBackupNet, net}, {kBackupS3, std::nullopt}},
         {{kBackupLocal, "[one]\n\tbkp_folders=\"/a\"\n[none]\n\tdest=\"x\"\n[two]\n\tbkp_shares=\"b\"\n"}, {kBackupNet, net}}, -1,
         {"Fail to convert bkp_share to bkp_folder in /etc/kivolocalbkp.conf", "Failed to UpdateLocalBkpConf",
          "UpdateBkpSharesToFolders, err: -1"}},
        {"no sections", {{kBackupLocal, "\n"}, {kBackupNet, std::nullopt}, {kBackupS3, std::nullopt}}, {{kBackupLocal, "\n"}}, 0},
    };
    // The expected files must also hold when the step meets its own output. In the broken row the
    // second run accepts [one] by its folders and stops at [none] again, with the same result.
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateBkpSharesToFolders, c);

    // With no local file the step gets as far as the network file. The files are laid out by hand
    // because the immutable flag has to be set between writing them and running the step, which is
    // why the case below has an empty list of files before.
    LayFiles({{kBackupLocal, std::nullopt}, {kBackupNet, net}, {kBackupS3, std::nullopt}});
    MustRun(std::string("chattr +i ") + kBackupNet);
    RunStepCase(UpdateBkpSharesToFolders, {"network file not writable", {}, {{kBackupNet, net}}, -1,
                                           {"Failed to UpdateNetBkpConf"}});
}

TEST_F(BackupSteps, PackageScriptsOfInstalledPackagesGo)
{
    const std::string rc = "/usr/local/etc/rc.d/";
    // Both trees start empty, so only the two package directories made below decide which scripts
    // go.
    RemoveAll("/usr/local/etc/rc.d");
    RemoveAll("/var/packages");
    MustRun("mkdir -p /var/packages/abc /var/packages/x /usr/local/etc/rc.d");
    // A script goes when its name without ".sh" is a directory in /var/packages. "abc.sh" matches
    // abc, "zzz.sh" has no package, and "abc.txt" has the wrong ending. "x.sh.sh" loses one ending
    // only and gives "x.sh", which is not a package although x is.
    const StepCase cases[] = {
        {"installed and not",
         {{rc + "abc.sh", "#!/bin/sh\n", 0755}, {rc + "zzz.sh", "#!/bin/sh\n", 0755}, {rc + "abc.txt", "n\n"},
          {rc + "x.sh.sh", "#!/bin/sh\n", 0755}},
         {{rc + "abc.sh", std::nullopt}, {rc + "zzz.sh", "#!/bin/sh\n", 0755}, {rc + "abc.txt", "n\n"},
          {rc + "x.sh.sh", "#!/bin/sh\n", 0755}},
         0, {"UpdateRemovePackageRcScripts, err: 0"}},
        // Nothing left to remove: the second walk's state, not a failure.
        {"no scripts", {{rc + "abc.sh", std::nullopt}, {rc + "zzz.sh", std::nullopt}}, {}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateRemovePackageRcScripts, c);
}

TEST_F(BackupSteps, SnmpCommunityForTheDeviceItself)
{
    // The community "wexa" comes from the defaults and applies where the device's own settings
    // name none.
    const std::string defaults = "unique=\"nas\"\nsnmp_local_community=\"wexa\"\n";
    // With snmpd on, in either letter case, the existing text stays and an empty line and the new
    // line follow it; with a missing file the result therefore begins with a line end. With snmpd
    // off the old text is replaced. Both failing rows keep the file as it was: there is no
    // community at all, or "a b" would read as two words in snmpd.conf.
    const StepCase cases[] = {
        {"snmpd on: the line is added once",
         {{kBackupDefaults, defaults}, {kBackupInfo, "runsnmpd=\"YES\"\n"}, {kSnmpd, "syslocation here\nrocommunity public\n", 0600}},
         {{kSnmpd, "syslocation here\nrocommunity public\n\nrocommunity wexa localhost\n", 0600}}, 0,
         {"UpdateSNMPLocalCommunity, err=0"}},
        {"snmpd off: the file is the line alone",
         {{kBackupDefaults, defaults}, {kBackupInfo, "runsnmpd=\"no\"\n"}, {kSnmpd, "syslocation here\nrocommunity public\n"}},
         {{kSnmpd, "rocommunity wexa localhost\n"}}, 0},
        {"no setting counts as off, no file is made",
         {{kBackupDefaults, defaults}, {kBackupInfo, "x=\"1\"\n"}, {kSnmpd, std::nullopt}}, {{kSnmpd, "rocommunity wexa localhost\n"}}, 0},
        {"snmpd on without a file",
         {{kBackupDefaults, defaults}, {kBackupInfo, "runsnmpd=\"yes\"\n"}, {kSnmpd, std::nullopt}},
         {{kSnmpd, "\nrocommunity wexa localhost\n"}}, 0},
        {"the device's own community wins",
         {{kBackupDefaults, defaults}, {kBackupInfo, "snmp_local_community=\"own1\"\n"}, {kSnmpd, "x\n"}},
         {{kSnmpd, "rocommunity own1 localhost\n"}}, 0},
        {"no community", {{kBackupDefaults, "unique=\"nas\"\n"}, {kBackupInfo, "runsnmpd=\"no\"\n"}, {kSnmpd, "x\n"}},
         {{kSnmpd, "x\n"}}, -1, {"No read-only community for localhost", "UpdateSNMPLocalCommunity, err=-1"}},
        {"a community that would add words to the line",
         {{kBackupDefaults, defaults}, {kBackupInfo, "snmp_local_community=\"a b\"\n"}, {kSnmpd, "x\n"}}, {{kSnmpd, "x\n"}}, -1},
    };
    // For the rows with snmpd on, the second run must find the line already there and not append
    // it again.
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateSNMPLocalCommunity, c);
}

TEST_F(BackupSteps, MailServerConfigurationCopiedAside)
{
    const std::string etc = "/usr/kivo/maildeck/etc/", old = "/usr/kivo/etc/packages/MailServer/OldConf/";
    // The first case starts without the OldConf directory, so the copies found there come from the
    // step.
    RemoveAll("/usr/kivo/etc/packages");
    // main.cf has mode 0640 to show that the copy keeps the mode. The second row also removes the
    // copy of main.cf that the first row left; otherwise the check that no copy exists would fail.
    const StepCase cases[] = {
        {"all four",
         {{etc + "aliases", "root: admin\n"}, {etc + "main.cf", "myhostname = nas\n", 0640},
          {etc + "master.cf", "smtp inet n\n"}, {etc + "dovecot.conf", "protocols = imap\n"}},
         {{old + "aliases", "root: admin\n"}, {old + "main.cf", "myhostname = nas\n", 0640},
          {old + "master.cf", "smtp inet n\n"}, {old + "dovecot.conf", "protocols = imap\n"}},
         0, {"UpdateBackupMailServerConf, err: 0"}},
        {"one missing is only logged",
         {{etc + "aliases", "a\n"}, {etc + "main.cf", std::nullopt}, {old + "main.cf", std::nullopt}},
         {{old + "aliases", "a\n"}, {old + "main.cf", std::nullopt}}, 0, {"backup main.cf failed."}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateBackupMailServerConf, c);
}

TEST_F(BackupSteps, DomainDnsBecomesTheDeviceDns)
{
    const char* kStatic = "/etc/resolv.conf.static";
    WriteFile("/etc/resolv.conf", "nameserver 192.0.2.1\n");
    // A usable address moves out of domain_dns into resolv.conf, and dns_mode changes from auto to
    // static. An empty value removes the key without adding dns_mode or a static file.
    const StepCase cases[] = {
        {"set", {{kBackupInfo, "dns_mode=\"auto\"\ndomain_dns=\"192.0.2.53\"\n"}, {kStatic, std::nullopt}},
         {{kBackupInfo, "dns_mode=\"static\"\n"}, {"/etc/resolv.conf", "nameserver\t192.0.2.53\n"}}, 0,
         {"UpdateDomainDNS, err=0"}},
        {"an empty value is only removed", {{kBackupInfo, "domain_dns=\"\"\nx=\"1\"\n"}, {kStatic, std::nullopt}},
         {{kBackupInfo, "x=\"1\"\n"}, {kStatic, std::nullopt}}, 0},
        {"absent", {{kBackupInfo, "x=\"1\"\n"}, {kStatic, std::nullopt}}, {{kBackupInfo, "x=\"1\"\n"}, {kStatic, std::nullopt}}, 0},
        // Kept for the next walk when the server cannot be set.
        {"not an address", {{kBackupInfo, "domain_dns=\"dc.example\"\n"}, {kStatic, std::nullopt}},
         {{kBackupInfo, "domain_dns=\"dc.example\"\n"}, {kStatic, std::nullopt}}, -1,
         {"Failed to set DNS server [dc.example].", "UpdateDomainDNS, err=-1"}},
    };
    // After the first row succeeds the key is gone, so its second run takes the same way as the
    // "absent" row and must leave the new server in place.
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateDomainDNS, c);
}

TEST_F(BackupSteps, DdnsHeartbeatOn)
{
    const char* kDdns = "/etc/ddns.conf";
    // An existing key is changed on its own line, a missing one is added at the end, and mode 0600
    // is kept.
    const StepCase cases[] = {
        {"switched on", {{kDdns, "provider=x\nenable_heartbeat=no\n", 0600}},
         {{kDdns, "provider=x\nenable_heartbeat=yes\n", 0600}}, 0, {"UpdateDdnsHeartbeat, err=0"}},
        {"added", {{kDdns, "provider=x\n"}}, {{kDdns, "provider=x\nenable_heartbeat=yes\n"}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateDdnsHeartbeat, c);
    LayFiles({{kDdns, "provider=x\n"}});
    // The flag makes the write fail; the step must then return -1 and leave the text without the
    // new key.
    MustRun(std::string("chattr +i ") + kDdns);
    RunStepCase(UpdateDdnsHeartbeat, {"not writable", {}, {{kDdns, "provider=x\n"}}, -1,
                                      {"KVLIBCFileSetKeyValue /etc/ddns.conf failed", "UpdateDdnsHeartbeat, err=-1"}});
}

TEST_F(BackupSteps, DataFormatMarker)
{
    // The marker is an empty file: its presence is the whole result, and a second run must leave
    // it empty.
    RunStepCaseTwice(UpgradeNetBackupDataFormat, {"marker", {{"/var/spool/update_data_format", std::nullopt}},
                                                  {{"/var/spool/update_data_format", ""}}, 0,
                                                  {"UpgradeNetBackupDataFormat"}});
}
