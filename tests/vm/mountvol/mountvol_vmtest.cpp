// The volume list over real storage in the VM: a volume on a RAID 1 array
// and one on a logical volume of a RAID 5 pool, mounted ext4, their state
// as the arrays fail; and a USB disk with a FAT partition, which only the
// VM's kernel can mount.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "devroot.h"
#include "kivo_fs.h"
#include "kivo_mount_vol.h"
#include "kivo_raid.h"
#include "kivo_space.h"
#include "kivo_usb.h"
#include "sdk/storage/external/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// Block count times block size as statfs reports them. The count is widened to unsigned long long
// before the multiplication, so a large volume cannot overflow a narrower type. A failed statfs
// gives 0.
unsigned long long Bytes(const char* dir, bool avail)
{
    struct statfs s;
    if (statfs(dir, &s) != 0)
        return 0;
    return static_cast<unsigned long long>(avail ? s.f_bavail : s.f_blocks) * s.f_bsize;
}

// The record of a volume path, or nullptr.
const KIVOVOLINFOLIST* Find(PKIVOVOLINFOLIST list, const char* path)
{
    for (; list; list = list->pNext)
        if (std::string(list->szMountPath) == path)
            return list;
    return nullptr;
}

class MountVolVm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PrepareVmStorage();
    }
};

// The steps build on one another: both arrays whole, then failed members, then a read-only
// remount, then no mount. Each state is read through a new enumeration, and each list is freed
// before the next change.
TEST_F(MountVolVm, InternalVolumesOverRealArrays)
{
    // The partition is a member of the RAID 5 array below, so a missing one stops the test before
    // mdadm runs.
    ASSERT_TRUE(FileExists("/dev/sdd5"));
    MustRun("mdadm --create /dev/md2 --run --metadata=1.2 --level=1 --raid-devices=2 --assume-clean /dev/sda3 /dev/sdb3");
    // With --assume-clean all four members are active at once and no initial sync runs, so the
    // failures further down hit an array that starts out whole.
    MustRun("mdadm --create /dev/md3 --run --metadata=1.2 --level=5 --raid-devices=4 --assume-clean "
         "/dev/sda5 /dev/sdb5 /dev/sdc5 /dev/sdd5");
    MustRun("pvcreate -ff -y /dev/md3 && vgcreate vg1 /dev/md3 && lvcreate -y -L 20M -n volume_1 vg1");
    MustRun("mkfs.ext4 -q -F /dev/vg1/volume_1 && mkfs.ext4 -q -F /dev/md2");
    MustRun("mkdir -p /volume1 /volume2 && mount -t ext4 /dev/vg1/volume_1 /volume1 && mount -t ext4 /dev/md2 /volume2");
    // Ties each volume to its array: /volume1 goes through the group vg1 to /dev/md3, while
    // /volume2 sits directly on /dev/md2.
    WriteFile(SZF_SPACE_MAPPING,
              "<?xml version=\"1.0\"?>\n<spaces>\n"
              "<space path=\"/dev/vg1\" reference=\"@storage_pool\"><device>"
              "<lvm path=\"/dev/vg1\" designed_pv_counts=\"1\" status=\"normal\"><raids>"
              "<raid path=\"/dev/md3\" level=\"raid5\"/></raids></lvm></device><reference>"
              "<volumes><volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\"/></volumes></reference></space>\n"
              "<space path=\"/dev/md2\" reference=\"/volume2\"><device><raid path=\"/dev/md2\" level=\"raid1\"/>"
              "</device></space>\n</spaces>\n");

    PKIVOVOLINFOLIST list = KIVOMountVolInfoEnum(nullptr);
    ASSERT_NE(list, nullptr);
    const struct {
        int num;
        const char *path, *dev;
    } want[] = {{1, "/volume1", "/dev/vg1/volume_1"}, {2, "/volume2", "/dev/md2"}};
    // The list is walked in step with the expected rows, so the order counts too, and p must be
    // null after the second row: no further volume is listed.
    PKIVOVOLINFOLIST p = list;
    for (const auto& w : want) {
        ASSERT_NE(p, nullptr) << w.path;
        EXPECT_EQ(p->volNum, w.num);
        EXPECT_STREQ(p->szMountPath, w.path);
        EXPECT_STREQ(p->szDevice, w.dev);
        EXPECT_EQ(p->diskLocation, SPACE_DISK_INTERNAL);
        EXPECT_EQ(p->blMounted, 1);
        EXPECT_EQ(p->blWritable, 1) << w.path;
        EXPECT_EQ(p->fsType, FS_TYPE_EXT4);
        EXPECT_EQ(p->ullTotal, Bytes(w.path, false));
        p = p->pNext;
    }
    EXPECT_EQ(p, nullptr);
    KIVOMountVolInfoListFree(list);

    KIVOVOLINFOLIST rec;
    // Nothing here creates music/a.mp3; the record expected is that of the volume the path lies
    // under.
    ASSERT_EQ(KIVOMountVolInfoGet("/volume1/music/a.mp3", &rec), 0);
    EXPECT_STREQ(rec.szDevice, "/dev/vg1/volume_1");

    // A degraded RAID 1 stays writable; a RAID 5 with two members gone is
    // crashed, and its volume is not writable though mounted read-write.
    MustRun("mdadm /dev/md2 --fail /dev/sdb3");
    // One loss leaves three of four members, which RAID 5 still bears; the next one is too many.
    MustRun("mdadm /dev/md3 --fail /dev/sdc5");
    // The kernel takes the second failure and stops the array, while mdadm
    // reports the member busy.
    kivo::test::Run("mdadm /dev/md3 --fail /dev/sdd5 >/dev/null 2>&1");
    list = KIVOMountVolInfoEnum(nullptr);
    const KIVOVOLINFOLIST* v1 = Find(list, "/volume1");
    const KIVOVOLINFOLIST* v2 = Find(list, "/volume2");
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    // Mounted and writable are separate answers: the crashed array changes only the second.
    EXPECT_EQ(v1->blMounted, 1);
    EXPECT_EQ(v1->blWritable, 0);
    EXPECT_EQ(v2->blWritable, 1);
    KIVOMountVolInfoListFree(list);

    // Read-only, then not mounted at all.
    MustRun("mount -o remount,ro /volume2");
    list = KIVOMountVolInfoEnum(nullptr);
    ASSERT_NE(Find(list, "/volume2"), nullptr);
    // The same degraded array counted as writable a moment ago, so the 0 comes from the read-only
    // mount.
    EXPECT_EQ(Find(list, "/volume2")->blWritable, 0);
    KIVOMountVolInfoListFree(list);
    MustRun("umount /volume2 && umount /volume1");
    list = KIVOMountVolInfoEnum(nullptr);
    // An unmounted volume keeps its record, with blMounted 0 and -1 in place of a file system
    // type.
    ASSERT_NE(Find(list, "/volume2"), nullptr);
    EXPECT_EQ(Find(list, "/volume2")->blMounted, 0);
    EXPECT_EQ(Find(list, "/volume2")->fsType, -1);
    KIVOMountVolInfoListFree(list);
}

TEST_F(MountVolVm, UsbDiskWithFatAndNtfsPartitions)
{
    ProcDirShadow bus("/proc/bus");
    ASSERT_TRUE(bus.ok());
    // Bus 01 and device 3 here match 001/003 in the table written next. That table leads to sdq,
    // sdq to GUID-Q, and GUID-Q to number 2, the number expected in the disk's name and in volNum.
    bus.Put("usb/devices",
            "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  3 Spd=480  MxCh= 0\n"
            "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n");
    WriteFile(SZF_USB_TAB, "sdq=/proc/bus/usb/001/003\n");
    WriteFile(SZF_USB_GUID_TAB, "sdq=GUID-Q\n");
    WriteFile("/usr/kivo/etc/usbno_guid.map", "2=GUID-Q\n");
    // The second partition begins where the first ends: 2048 + 32768 = 34816.
    PartitionedDisk disk("sdq", 48,
                         {{2048, 32768, "b", "vfat", "/volumeUSB2/usbshare2-1"},
                          {34816, 40960, "7", "ntfs", "/volumeUSB2/usbshare2-2"}});
    ASSERT_TRUE(disk.ok()) << disk.why();

    auto info = std::make_unique<EXT_DISK_PARTS_INFO>();
    ASSERT_EQ(KIVOVolumePartsInfoGetByDev("sdq", info.get(), 1), 0);
    EXPECT_STREQ(info->szDiskName, "USB Disk 2");
    EXPECT_EQ(info->ullSizeMB, 48u);
    // Asserted, not just expected, because both entries of parts are read below.
    ASSERT_EQ(info->partCount, 2);
    EXPECT_STREQ(info->parts[0].szFSType, "vfat");
    EXPECT_STREQ(info->parts[0].szShareName, "usbshare2-1");
    EXPECT_STREQ(info->parts[0].szDesc, "USB Disk 2 Partition 1");
    EXPECT_STREQ(info->parts[1].szFSType, "ntfs");

    PKIVOVOLINFOLIST list = KIVOMountVolAllEnum(nullptr, MOUNT_VOL_SRC_USB);
    ASSERT_NE(list, nullptr);
    // The second partition is expected first, so the USB list does not follow partition order.
    EXPECT_STREQ(list->szMountPath, "/volumeUSB2/usbshare2-2");
    ASSERT_NE(list->pNext, nullptr);
    EXPECT_STREQ(list->pNext->szMountPath, "/volumeUSB2/usbshare2-1");
    EXPECT_EQ(list->pNext->volNum, 2);
    EXPECT_EQ(list->pNext->kind, KIVO_VOL_KIND_USB);
    EXPECT_EQ(list->pNext->blWritable, 1);
    // Only a lower bound, unlike the exact match asked of the internal volumes.
    EXPECT_GE(list->pNext->ullTotal, Bytes("/volumeUSB2/usbshare2-1", false));
    KIVOMountVolInfoListFree(list);

    KIVOVOLINFOLIST rec;
    // The two mount points differ only in their last character, so the device shows that the path
    // was matched to the first partition.
    ASSERT_EQ(KIVOMountVolInfoGet("/volumeUSB2/usbshare2-1/x", &rec), 0);
    EXPECT_EQ(rec.fsType, FS_TYPE_VFAT);
    EXPECT_STREQ(rec.szDevice, "/dev/sdq1");
}

}  // namespace
