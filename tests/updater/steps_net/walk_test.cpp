// A device from build 500 with an older build's files: the walk at the end of
// the upgrade run ("all") and the walks of the start-up points after the
// reboot. The second walks find the work done and change no file; the files
// a walk and every step of this program's themes touch are compared.
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "config/config_upgrade.h"
#include "bond_namespace.h"
#include "devroot.h"
#include "services_fixture.h"
#include "step_fixture.h"
#include "walk_fixture.h"

using namespace kivo::test;

namespace {

// Takes a device through a whole upgrade walk instead of single steps, so it also covers the order
// in which steps build on each other. The old files are laid, UPDTConfigUpgrade() runs with "all",
// and a snapshot of the touched files is checked in outline. The same snapshot is then the
// reference for the start-up walks, which must leave each of those files as it is. Leftovers of
// earlier tests are removed first, because files that already exist can change what a step does.
const StepFiles kBuild500 = {
    {"/etc/kivoinfo.conf",
     "hostname=\"nas\"\nMTUValue=\"9000\"\ntelnet=\"yes\"\nrun_ntpdate=\"yes\"\ntimezone=\"Europe/Berlin\"\n"
     "runAutoupdateQEL=\"yes\"\nrun_ntp_client=\"yes\"\nntpdate_server=\"time.nist.gov\"\n"
     "auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"7:30,0,1,1,1,1,1,0\"\n"},
    {"/etc.defaults/kivoinfo.conf", "support_auto_poweron=\"yes\"\nsupport_s2s=\"yes\"\n"},
    {"/dev/kivobios", "3 1\n"},
    {"/etc/inetd.conf", "ftp stream tcp nowait root /usr/sbin/ftpd ftpd\n#telnet\tstream tcp nowait root /usr/sbin/telnetd telnetd\n"
                        "  telnet\tstream tcp nowait root /usr/sbin/telnetd telnetd\n"},
    {"/usr/kivo/etc/snmpd.conf", "syslocation here\nrocommunity public"},
    {"/etc/ntp.conf", "driftfile /var/lib/ntp/drift\nserver time.nist.gov prefer\nserver b.example\nfudge 127.127.1.0\n"},
    {"/etc/crontab", "SHELL=/bin/sh\n0\t3\t*\t*\t*\troot\t/usr/sbin/ntpdate -b time.nist.gov\n"
                     "0\t4\t*\t*\t*\troot\t/usr/bin/vacuumdb -a\n0\t5\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n"
                     "0\t6\t*\t*\t*\troot\t/usr/kivo/bin/s2s_syncer sync \"docs\"\n"
                     "30\t23\t*\t*\t1,2,3,4,5\troot\t/sbin/poweroff\n"},
    {"/usr/kivo/etc/S2STask.conf", "[docs]\nsrc=/volume1/docs\n"},
    {"/etc/firewall/pppoe.conf", "[pppoe]\n"},
    {"/etc/firewall/eth0.conf", "[eth0]\n"},
    {"/etc/sysconfig/clock", "ZONE=Timezone/Europe/Berlin\nUTC=true\nARC=false\n"},
    // Two blocked addresses in the old records: 192.0.2.7 and 198.51.100.9.
    {"/etc/kivoIPs.deny", std::string("\x5f\x00\x00\x01\xc0\x00\x02\x07\x5f\x00\x00\x02\xc6\x33\x64\x09", 16)},
    // Installed on this device: the migration table leaves "configured" alone.
    {"/.WEBINST_OK", ""},
};

// Only these paths are compared, so a step that writes another file needs its path added here.
// Several are not among the files laid at the start, such as bond0.conf, /etc/TZ and
// power_sched.conf: appearing or vanishing counts as a change too.
const char* kTouched[] = {"/etc/kivoinfo.conf", "/etc/inetd.conf", "/usr/kivo/etc/snmpd.conf", "/etc/ntp.conf",
                          "/etc/crontab", "/etc/power_sched.conf", "/etc/firewall/pppoe.conf",
                          "/etc/firewall/ppp0.conf", "/etc/firewall/eth0.conf", "/etc/firewall/bond0.conf",
                          "/etc/localtime", "/etc/TZ", "/etc/sysconfig/clock", "/etc/kivoIPs.deny"};

std::map<std::string, std::string> Snapshot()
{
    return FilesNow({kTouched});
}

}  // namespace

TEST(StepWalk, WalksAfterTheUpgradeRunChangeNothingMore)
{
    // bond0 alone: a bonded device.
    BondNamespace(true);
    // The C library prefers TZ to the system's zone file, so a value from the caller's environment
    // would hide what the walk sets.
    unsetenv("TZ");
    // The clock file names the zone with the prefix Timezone/, so the zone data has to exist under
    // that folder as well.
    MustRun("mkdir -p /usr/share/zoneinfo/Timezone/Europe && "
            "cp /usr/share/zoneinfo/Europe/Berlin /usr/share/zoneinfo/Timezone/Europe/Berlin");
    // Gives the zone's rule text for the name that the settings use, Europe/Berlin.
    WriteFile("/usr/share/zoneinfo/Timezone/tzlist", "Europe/Berlin=CET-1CEST,M3.5.0,M10.5.0/3\n");
    InstallRcScripts({"S23ntpd.sh"});
    // Laying the files does not remove others in this folder. An old ppp0.conf or bond0.conf would
    // block the renames, as their targets must be free.
    RemoveAll("/etc/firewall");
    // Removed so that the check further down proves that the walk itself wrote the file.
    RemoveAll("/etc/power_sched.conf");
    LayFiles(kBuild500);
    // The walk gets its starting build, 500, from this file.
    WriteFile("/tmp/VERSION.500", "buildnumber=\"500\"\n");

    UPDTConfigUpgrade("/tmp/VERSION.500", "all", 0);
    // Taken right after the first walk; everything below is judged by it.
    const auto once = Snapshot();

    // What the first walk did, in short.
    EXPECT_NE(once.at("/etc/kivoinfo.conf").find("eth0_mtu=\"9000\""), std::string::npos);
    // Two steps in a row: MTUValue first becomes eth0_mtu, and bond0 then copies 9000 from there.
    // In the other order bond0_mtu would still be missing after this walk.
    EXPECT_NE(once.at("/etc/kivoinfo.conf").find("bond0_mtu=\"9000\""), std::string::npos);
    // The old settings have no runtelnet; the "yes" comes from the indented active line in the
    // inetd file.
    EXPECT_NE(once.at("/etc/kivoinfo.conf").find("runtelnet=\"yes\""), std::string::npos);
    EXPECT_NE(once.at("/etc/kivoinfo.conf").find("run_ntp_client=\"yes\""), std::string::npos);
    // The PPPoE rules went to ppp0.conf and back within the walk, while eth0's rules stay under
    // bond0's name.
    EXPECT_EQ(once.at("/etc/firewall/pppoe.conf"), "[pppoe]\n");
    EXPECT_EQ(once.at("/etc/firewall/bond0.conf"), "[eth0]\n");
    // The old file had no final line end, so the community line is ended before its twin is added.
    EXPECT_EQ(once.at("/usr/kivo/etc/snmpd.conf"), "syslocation here\nrocommunity public\nrocommunity6 public\n");
    EXPECT_EQ(once.at("/etc/ntp.conf").find("time.nist.gov"), std::string::npos);
    EXPECT_EQ(once.at("/etc/ntp.conf").find("driftfile"), std::string::npos);
    EXPECT_EQ(once.at("/etc/crontab").find("vacuumdb"), std::string::npos);
    // The crontab laid at the start has no such row, so the walk must have added it.
    EXPECT_NE(once.at("/etc/crontab").find("autoupdate.php"), std::string::npos);
    EXPECT_NE(once.at("/etc/power_sched.conf"), "<none>");
    const std::string deny = once.at("/etc/kivoIPs.deny");
    // The two old records of 8 bytes each, 16 in all, have become two of 44 bytes. The size is
    // asserted because the checks below read at fixed offsets.
    ASSERT_EQ(deny.size(), 88u);
    // The first four bytes are carried over from the old record. The length is given because the
    // literal contains zero bytes.
    EXPECT_EQ(deny.substr(0, 4), std::string("\x5f\x00\x00\x01", 4));
    EXPECT_STREQ(deny.c_str() + 4, "192.0.2.7");
    // The second record starts at byte 44, and its address text four bytes later, at 48.
    EXPECT_STREQ(deny.c_str() + 48, "198.51.100.9");

    // The function itself is passed along with the first result, so the files can be read again
    // and compared.
    ExpectStartUpWalksKeep("/tmp/VERSION.500", once, Snapshot);
}
