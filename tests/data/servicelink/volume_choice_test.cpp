// Choosing the volume of a service's data: existing data first, then the
// first mounted, writable volume the row allows, over real ext4 volumes on
// spaces of the mapping file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devroot.h"
#include "kivo_mount_vol.h"
#include "kivo_sdk_error.h"
#include "kivo_service_link.h"
#include "kivo_share.h"
#include "kivo_space.h"
#include "kvlib_error.h"
#include "sdk/data/servicelink/internal.h"
#include "mapped_volumes.h"
#include "share_fixture.h"

using namespace kivo::test;

namespace {

// The tests lay volumes out with Lay, load a service's settings row with Service and ask for a
// volume with Decide, so a case reads as a layout and the mount path expected from it. Layout
// order matters: when no data exist yet, the first volume that fits is the expected answer.
class VolumeChoice : public MappedVolumes {
protected:
    static KIVOSERVICEINFO Service(int id)
    {
        KIVOSERVICEINFO s;
        // EXPECT, since ASSERT_EQ can't be used in a function that returns a value; the id tells
        // which row failed.
        EXPECT_EQ(KIVOServiceSettingGet(id, &s), 0) << id;
        return s;
    }
    // Returns the path written by the library and passes its return code back through ret: 1 with
    // a path, 0 when nothing fits. The buffer starts empty, so a call that writes nothing compares
    // equal to "".
    std::string Decide(const KIVOSERVICEINFO& s, int *ret)
    {
        char vol[52] = "";
        *ret = KIVOServiceNewVolumeDecide(&s, vol, sizeof vol);
        return vol;
    }
};

TEST_F(VolumeChoice, ExistingDataComesFirst)
{
    Lay({{2, 0, "/volume1", "rw"}, {3, 0, "/volume2", "rw"}});
    int ret = 0;
    const KIVOSERVICEINFO download = Service(KIVO_SERVICE_ID_DOWNLOAD);
    EXPECT_EQ(Decide(download, &ret), "/volume1");  // nothing there yet: the first volume
    EXPECT_EQ(ret, 1);

    // The namespace is spelled out because plain Run inside a test body would find the framework's
    // own member testing::Test::Run. The plain file goes on /volume1, the earlier volume, so
    // taking it for data would give the wrong answer.
    kivo::test::Run("mkdir -p /volume2/@download /volume2/@database/mysql && touch /volume1/@download");
    EXPECT_EQ(Decide(download, &ret), "/volume2");  // a file of that name is no data folder
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(Decide(Service(KIVO_SERVICE_ID_MYSQL), &ret), "/volume2");
    // Only mysql has a folder below @database, so this service has no data on either volume and
    // falls back to the first one.
    EXPECT_EQ(Decide(Service(KIVO_SERVICE_ID_PGSQL), &ret), "/volume1");

    char vol[52] = "";
    // With a null list the search goes over the volumes laid above instead of a caller's records.
    EXPECT_EQ(KIVOServiceDataSearch(nullptr, &download, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volume2");
    const KIVOSERVICEINFO spool = Service(KIVO_SERVICE_ID_SPOOL);
    // A search has no fallback: without data it answers 0, where the decision above still named
    // /volume1 for a service without any.
    EXPECT_EQ(KIVOServiceDataSearch(nullptr, &spool, vol, sizeof vol), 0);
}

TEST_F(VolumeChoice, ReadOnlyUnmountedAndPlainDiskVolumesAreSkipped)
{
    // Each of the first three volumes fails for one reason: read only, not mounted (null options),
    // and a plain-disk space, the entry that starts with 0. Only /volume4 is left to choose.
    Lay({{2, 0, "/volume1", "ro"}, {3, 0, "/volume2", nullptr}, {0, 5, "/volume3", "rw"}, {4, 0, "/volume4", "rw"}});
    kivo::test::Run("mkdir -p /volume3/@download");
    int ret = 0;
    const KIVOSERVICEINFO download = Service(KIVO_SERVICE_ID_DOWNLOAD);
    // Data on a plain-disk space are found, but the choice is a space of its own array.
    char vol[52] = "";
    EXPECT_EQ(KIVOServiceDataSearch(nullptr, &download, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volume3");
    const KIVOSERVICEINFO mysql = Service(KIVO_SERVICE_ID_MYSQL);
    EXPECT_EQ(Decide(mysql, &ret), "/volume4");
    EXPECT_EQ(ret, 1);
}

TEST_F(VolumeChoice, RaidCrossAllowsAPlainDiskSpace)
{
    // The last argument turns RAID crossing on. /volume1 is still passed over as read only, but
    // {0, 5} now counts, so /volume3 wins over /volume4 by coming first.
    Lay({{2, 0, "/volume1", "ro"}, {0, 5, "/volume3", "rw"}, {4, 0, "/volume4", "rw"}}, true);
    int ret = 0;
    EXPECT_EQ(Decide(Service(KIVO_SERVICE_ID_MYSQL), &ret), "/volume3");
    EXPECT_EQ(ret, 1);
}

TEST_F(VolumeChoice, NoVolumeAtAll)
{
    Lay({});
    for (int id : {KIVO_SERVICE_ID_DOWNLOAD, KIVO_SERVICE_ID_MYSQL}) {
        // Starts at a value the call isn't expected to return, so the 0 below must come from the
        // call.
        int ret = 5;
        // Cleared in each round, or the code left by the first service would satisfy the check for
        // the second.
        KVLIBCErrSetCode(0);
        EXPECT_EQ(Decide(Service(id), &ret), "");
        EXPECT_EQ(ret, 0) << id;
        // Finding no volume is 0 and not -1, yet the error code still gives the reason.
        EXPECT_EQ(KVLIBCErrGet(), ERR_VOLUME_NOT_MOUNTED);
    }
}

TEST_F(VolumeChoice, SearchInAGivenListKeepsToTheRow)
{
    // Records of the caller's own: a USB volume ahead of an internal one.
    kivo::test::Run("mkdir -p /volumeUSB1/usbshare1/@download /volumeUSB1/usbshare1/@database/mysql"
        " /volume1/@database/mysql /volume1/@download");
    KIVOVOLINFOLIST internal{}, usb{};
    usb.kind = KIVO_VOL_KIND_USB;
    usb.fsType = 3;  // ext4
    usb.blMounted = usb.blWritable = 1;
    strcpy(usb.szMountPath, "/volumeUSB1/usbshare1");
    usb.pNext = &internal;
    // The copy takes pNext along, so for a moment internal points at itself. Setting it to null
    // below ends the list; without that, a search that passes over this record would never finish.
    internal = usb;
    internal.kind = KIVO_VOL_KIND_INTERNAL;
    strcpy(internal.szMountPath, "/volume1");
    internal.pNext = nullptr;

    char vol[52] = "";
    KIVOSERVICEINFO download = Service(KIVO_SERVICE_ID_DOWNLOAD);  // sources 13
    EXPECT_EQ(KIVOServiceDataSearch(&usb, &download, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volumeUSB1/usbshare1");
    // Both records hold a mysql folder and the USB one comes first, yet this row's sources admit
    // only the internal volume.
    KIVOSERVICEINFO mysql = Service(KIVO_SERVICE_ID_MYSQL);  // sources 1
    EXPECT_EQ(KIVOServiceDataSearch(&usb, &mysql, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volume1");

    // Exclusions: ext4 (3) has no bit, so any mask refuses it.
    download.excludedFs = 0x2;
    EXPECT_EQ(KIVOServiceDataSearch(&usb, &download, vol, sizeof vol), 0);
    download.excludedFs = 0;
    usb.fsType = 1;  // vfat
    internal.fsType = 2;  // ext3
    // The mask has one bit per file system number: 0x2 is 1 << 1, which bars vfat on the USB
    // record. The ext3 record needs 1 << 2 = 0x4, which is clear, so the search goes on to
    // /volume1.
    download.excludedFs = 0x2;
    EXPECT_EQ(KIVOServiceDataSearch(&usb, &download, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volume1");
    // With no exclusion left, being read only is the sole reason to pass over the USB record.
    usb.blWritable = 0;
    download.excludedFs = 0;
    EXPECT_EQ(KIVOServiceDataSearch(&usb, &download, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volume1");
    // Without an id the row counts as internal only.
    usb.blWritable = 1;
    download.id = 0;
    download.excludedFs = 0x4;
    EXPECT_EQ(KIVOServiceDataSearch(&usb, &download, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volume1");  // ext3 passes: exclusions need an id
}

// Here the answer comes from the share configuration alone, so no volumes are laid out.
class VolumeChoiceShares : public AccountsTest {};

TEST_F(VolumeChoiceShares, ShareKindAnswersTheShareParent)
{
    // Dropped first, so the lookups read the configuration written next and not records cached
    // earlier.
    RemoveShareCache();
    WriteFile(SZF_SHARE_CONF, std::string(kGlobal) + ShareSection("web", "/volume2/web") +
                                  ShareSection("photo", "/volumeUSB1/usbshare1/photo"));
    char vol[52] = "";
    EXPECT_EQ(KIVOServiceVolumeGetByShare("web", vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volume2");
    // The parent of the share's path is /volumeUSB1/usbshare1. Six bytes hold five characters and
    // the terminator, and the cut is not reported: the call still returns 1.
    EXPECT_EQ(KIVOServiceVolumeGetByShare("photo", vol, 6), 1);
    EXPECT_STREQ(vol, "/volu");  // cut to the buffer
    KIVOSERVICEINFO web;
    RemoveAll("/var/services");
    ASSERT_EQ(KIVOServiceSettingGet(KIVO_SERVICE_ID_WEB, &web), 0);
    // Emptied so that the /volume2 expected below can't be left over from an earlier call.
    memset(vol, 0, sizeof vol);
    EXPECT_EQ(KIVOServiceNewVolumeDecide(&web, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volume2");
    EXPECT_EQ(KIVOServiceVolumeGetByShare("music", vol, sizeof vol), 0);
}

TEST(VolumeChoiceRules, FileSystemExclusion)
{
    // Answers are 0 for allowed, 1 for excluded and -1 for a type that has no bit. A zero mask
    // allows any number, even 9 or -1. Otherwise bit 1 << fs decides: 6 is barred by 0x40 but not
    // by 0x3f, which holds bits 0 to 5. Types 3, 7 and -1 give -1 under a nonzero mask, even 3
    // with 0x8.
    const struct {
        int fs, mask, want;
    } cases[] = {
        {0, 0, 0}, {3, 0, 0}, {9, 0, 0}, {-1, 0, 0},
        {0, 0x1, 1}, {1, 0x2, 1}, {2, 0x4, 1}, {4, 0x10, 1}, {5, 0x20, 1}, {6, 0x40, 1},
        {1, 0x1, 0}, {4, 0x8, 0}, {6, 0x3f, 0},
        {3, 0x8, -1}, {3, 0x7f, -1}, {7, 0x1, -1}, {-1, 0x1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kivo::servicelink::FsExcluded(c.fs, c.mask), c.want) << c.fs << " " << c.mask;
}

TEST(VolumeChoiceRules, BadArgumentsAndShareKind)
{
    RemoveAll("/var/services");
    char vol[52];
    KIVOSERVICEINFO s;
    ASSERT_EQ(KIVOServiceSettingGet(KIVO_SERVICE_ID_DOWNLOAD, &s), 0);
    // Each row spoils one argument and keeps the others valid, so each check is tested by itself.
    const struct {
        const KIVOSERVICEINFO *svc;
        char *buf;
        int cb;
    } bad[] = {{nullptr, vol, 52}, {&s, nullptr, 52}, {&s, vol, 0}, {&s, vol, -1}};
    for (const auto& b : bad) {
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOServiceNewVolumeDecide(b.svc, b.buf, b.cb), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(KIVOServiceDataSearch(nullptr, nullptr, vol, 52), -1);
    EXPECT_EQ(KIVOServiceDataSearch(nullptr, &s, nullptr, 52), -1);
    s.szShareName[0] = 0;
    EXPECT_EQ(KIVOServiceDataSearch(nullptr, &s, vol, 52), -1);
    // The share name emptied above stays empty, so this call has both an empty name and the kind
    // 3.
    s.shareKind = 3;
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceDataSearch(nullptr, &s, vol, 52), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    // The cast gives both elements the type const char *; a bare nullptr beside "" would leave the
    // list without a common type to deduce.
    for (const char *name : {static_cast<const char *>(nullptr), ""}) {
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOServiceVolumeGetByShare(name, vol, 52), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(KIVOServiceVolumeGetByShare("web", vol, 0), -1);
    // An unknown share is a plain 0, while a missing name or an empty buffer is an error.
    EXPECT_EQ(KIVOServiceVolumeGetByShare("no-such-share", vol, 52), 0);
}

}  // namespace
