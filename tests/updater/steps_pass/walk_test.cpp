// A device from build 500 with an older build's stored passwords, backup sets
// and service files: the walk at the end of the upgrade run ("all") and the
// walks of the start-up points after the reboot. The later walks find the
// work done and change none of the files these steps touch.
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "config/config_upgrade.h"
#include "devroot.h"
#include "pass_fixture.h"
#include "step_fixture.h"
#include "walk_fixture.h"

using namespace kivo::test;

namespace {

// Files compared between the walks. A name looked up below with once.at() has to stand in this
// list, since at() throws for a missing key. printer.conf, mysql.pass and kivonetbkp.conf have no
// check of their own here and are held only by the comparison after the later walks.
const char* kTouched[] = {"/etc/kivoinfo.conf", "/etc/rsyncd.secrets", "/usr/kivo/etc/private/ldapbrowser.conf",
                          "/usr/kivo/etc/printer.conf", "/usr/kivo/etc/mount.conf", "/usr/kivo/etc/kivosms.conf",
                          "/etc/mysql.pass", "/etc/kivolocalbkp.conf", "/etc/kivonetbkp.conf",
                          "/usr/kivo/etc/snmpd.conf", "/etc/ddns.conf", "/usr/local/etc/rc.d/pkg.sh",
                          "/usr/local/etc/rc.d/other.sh", "/var/spool/update_data_format",
                          "/usr/kivo/etc/packages/MailServer/OldConf/main.cf"};

std::map<std::string, std::string> Snapshot()
{
    return FilesNow({kTouched});
}

}  // namespace

TEST(StepWalk, StoredPasswordsAndSetsConvertOnce)
{
    const std::string pass = Canary();
    // One password lies here in several forms: plain as eventpass, RawForm in the rsync, LDAP,
    // printer and mount files, and already StoredForm in kivosms.conf and mysql.pass. A value in
    // StoredForm has to come through unchanged, so converting it a second time would fail the
    // kivosms.conf check.
    const StepFiles build500 = {
        {"/etc/kivoinfo.conf", "hostname=\"nas\"\neventpass=\"" + pass + "\"\nrunsnmpd=\"yes\"\n"},
        {"/etc.defaults/kivoinfo.conf", "unique=\"nas\"\nsnmp_local_community=\"wexa\"\n"},
        {"/etc/rsyncd.secrets", "rsync:abHash|" + RawForm(pass) + "\n", 0600},
        {"/usr/kivo/etc/private/ldapbrowser.conf", "[root]\nbindpw=" + RawForm(pass) + "\n", 0600},
        {"/usr/kivo/etc/printer.conf", "[Google Cloud Print]\ngoogle pass=" + RawForm(pass) + "\n"},
        {"/usr/kivo/etc/mount.conf", "[//a/b]\npassword=" + RawForm(pass) + "\n[//c/d]\npassword=" + RawForm(pass) + "\n"},
        {"/usr/kivo/etc/kivosms.conf", "[kivosms]\npasswd=\"" + StoredForm(pass) + "\"\n"},
        {"/etc/mysql.pass", "password=\"" + StoredForm(pass) + "\"\n", 0600},
        {"/etc/kivolocalbkp.conf", "[daily]\n\tbkp_shares=\"music,photo\"\n"},
        {"/etc/kivonetbkp.conf", "[srv]\n\tbkp_shares=\"home\"\n"},
        {"/usr/kivo/etc/snmpd.conf", "rocommunity public\n"},
        {"/etc/ddns.conf", "provider=x\n"},
        {"/usr/local/etc/rc.d/pkg.sh", "#!/bin/sh\n", 0755},
        {"/usr/local/etc/rc.d/other.sh", "#!/bin/sh\n", 0755},
        {"/var/packages/pkg/INFO", "package=\"pkg\"\n"},
        {"/usr/kivo/maildeck/etc/main.cf", "myhostname = nas\n"},
        {"/var/spool/update_data_format", std::nullopt},
        // Installed on this device: the migration table leaves "configured" alone.
        {"/.WEBINST_OK", ""},
    };
    LayFiles(build500);
    WriteFile("/tmp/VERSION.500", "buildnumber=\"500\"\n");
    // Cleared just before the walk, so that the search for the password further down covers what
    // the walk itself logs.
    ClearSyslog();
    UPDTConfigUpgrade("/tmp/VERSION.500", "all", 0);
    const auto once = Snapshot();

    const std::string stored = StoredForm(pass);
    EXPECT_NE(once.at("/etc/kivoinfo.conf").find("eventpasscrypted=\"" + stored + "\""), std::string::npos);
    // The equals sign matters: "eventpass=" does not occur inside "eventpasscrypted=", so a match
    // could only be the old plain key.
    EXPECT_EQ(once.at("/etc/kivoinfo.conf").find("eventpass="), std::string::npos);
    EXPECT_EQ(once.at("/etc/rsyncd.secrets"), "rsync:abHash|" + stored + "\n");
    EXPECT_EQ(once.at("/usr/kivo/etc/private/ldapbrowser.conf"), "[root]\nbindpw=" + stored + "\n");
    EXPECT_EQ(once.at("/usr/kivo/etc/mount.conf"), "[//a/b]\npassword=" + stored + "\n[//c/d]\npassword=" + stored + "\n");
    EXPECT_EQ(once.at("/usr/kivo/etc/kivosms.conf"), "[kivosms]\npasswd=\"" + stored + "\"\n");
    EXPECT_EQ(once.at("/etc/kivolocalbkp.conf"), "[daily]\n\tbkp_folders=\"/music:/photo\"\n");
    // The community wexa comes from snmp_local_community in the defaults file laid above.
    EXPECT_EQ(once.at("/usr/kivo/etc/snmpd.conf"), "rocommunity public\nrocommunity6 public\n\nrocommunity wexa localhost\n");
    EXPECT_EQ(once.at("/etc/ddns.conf"), "provider=x\nenable_heartbeat=yes\n");
    // Both scripts were laid alike, but only pkg has an INFO file under /var/packages, and only
    // its script goes. An absent file has its own marker text in the snapshot, which keeps it
    // apart from the empty update_data_format checked below.
    EXPECT_EQ(once.at("/usr/local/etc/rc.d/pkg.sh"), "<none>");
    EXPECT_EQ(once.at("/usr/local/etc/rc.d/other.sh"), "#!/bin/sh\n");
    EXPECT_EQ(once.at("/var/spool/update_data_format"), "");
    EXPECT_EQ(once.at("/usr/kivo/etc/packages/MailServer/OldConf/main.cf"), "myhostname = nas\n");
    // The checks above only compare stored text; this one shows that the password can still be
    // read back from it.
    EXPECT_EQ(PlainOf(stored), pass);
    for (const std::string& line : SyslogLines())
        for (const std::string& form : CanaryForms())
            EXPECT_EQ(line.find(form), std::string::npos) << line;

    // Snapshot is handed over as a function, not as a result, so the files can be read afresh and
    // compared with the state after the first walk.
    ExpectStartUpWalksKeep("/tmp/VERSION.500", once, Snapshot);
}
