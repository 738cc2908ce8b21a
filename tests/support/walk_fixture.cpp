/*
 * Lays the files of an old device at fixed absolute paths, then runs the start-up walks over them.
 * The laying step both writes old files and removes others, so that leftovers of an earlier test
 * cannot change what a walk meets. The checking step runs the walks one after another on the same
 * files and compares each result with one reference, so a change made by an early walk also shows
 * in the later ones.
 */
#include "walk_fixture.h"

#include <gtest/gtest.h>

#include "accounts_fixture.h"
#include "config/config_upgrade.h"
#include "devroot.h"
#include "kivo_iscsi.h"

namespace kivo::test {

// Mutual authentication is off and its name and password are present but empty, while the one-way
// CHAP fields are filled.
const std::string kOldIscsiConf =
    "[disk]\ntid=1\nname=iqn.2000-01.com.example:disk\nenabled=yes\nrootpath=/volume1/@iSCSI/disk.img\n"
    "bytes=1073741824\nauthen=yes\nusername=chapuser\npassword=chapsecret12\nmutual=no\nmutual_username=\n"
    "mutual_password=\nhdr_chksum=no\ndata_chksum=no\nsend_seg_bytes=4096\nrecv_seg_bytes=262144\n";

void LayBuild500Device()
{
    WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
    WriteGroupFiles("root:x:0:\nsmmsp:x:25:root,nobody\nusers:x:100:\n", "");
    WriteFile("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nadmin:x:1024:100::/root:/bin/sh\n"
                             "guest:x:1025:100::/nonexist:/bin/sh\nalice:x:1026:100::/home/alice:/bin/sh\n"
                             "jimbob:x:1027:100::/home/jimbob:/bin/sh\n");
    WriteFile("/etc/shadow", "root:*:1::::::\nadmin:*:1::::::\nguest:*:1::::::\nalice:*:1::::::\njimbob:*:1::::::\n",
              0644);
    // The ids match those in passwd for admin, alice and jimbob. guest has no entry here, and
    // nobody has one here but none in passwd.
    WriteFile("/usr/kivo/etc/private/smbpasswd", "nobody:99:A:B:[U ]:LCT-1:\nadmin:1024:A:B:[U ]:LCT-1:\n"
                                                 "alice:1026:A:B:[U ]:LCT-1:\njimbob:1027:A:B:[U ]:LCT-1:\n", 0644);
    RemoveAll("/etc/kivouser.conf");
    RemoveAll("/etc/kivoappprivilege.conf");
    WriteFile("/etc/mail", "alice=alice@mail.example\n");
    WriteFile("/etc/iscsitrg.conf", kOldIscsiConf);
    // With these gone, the old iscsitrg.conf above is the only one of the iSCSI files listed here
    // that a walk finds.
    for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL, "/etc/iscsitrg.conf.bak",
                          SZD_ISCSI_CONF "/iscsi_conf.new"})
        RemoveAll(f);
    // The two kivoinfo.conf files disagree on maxlanport, 4 here and 2 in the defaults, so a test
    // can tell which one a value came from.
    WriteFile("/etc/kivoinfo.conf", "hostname=\"nas\"\nconfigured=\"yes\"\nmax_iscsitrgs=\"10\"\nmaxlanport=\"4\"\n");
    WriteFile("/etc.defaults/kivoinfo.conf", "maxlanport=\"2\"\nsupport_pci_wifi=\"no\"\n");
    // eth0 belongs to the bridge lbr0, while wlan0 names no bridge.
    WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0", "DEVICE=eth0\nBRIDGE=lbr0\n");
    WriteFile("/etc/sysconfig/network-scripts/ifcfg-wlan0", "DEVICE=wlan0\n");
    WriteFile("/etc/hostapd/hostapd-wlan0.conf", "ssid=x\n");
    RemoveAll("/.WEBINST_OK");
    RemoveAll("/.GRINST_OK");
    // The caches of the user and group files, with what a killed build left.
    Run("rm -rf /tmp/.db.user* /tmp/.db.group*");
    RemoveUserCache();
    RemoveGroupCache();
    WriteFile("/tmp/VERSION.500", "buildnumber=\"500\"\n");
}

void StartUpWalks(const char* szVersionFile)
{
    for (const char* point : kStartUpPoints)
        UPDTConfigUpgrade(szVersionFile, point, 1);
}

void ExpectStartUpWalksKeep(const char* szVersionFile, const std::map<std::string, std::string>& once,
                            const std::function<std::map<std::string, std::string>()>& snapshot)
{
    for (const char* point : kStartUpPoints) {
        SCOPED_TRACE(point);
        UPDTConfigUpgrade(szVersionFile, point, 1);
        // The snapshot is taken anew after every walk, and the trace above names the event whose
        // walk changed something.
        const auto again = snapshot();
        for (const auto& [path, text] : once)
            EXPECT_EQ(again.at(path), text) << path;
    }
}

}  // namespace kivo::test
