// Layers and deletion over real storage in the VM: a snapshot-origin layer
// of a pool volume made, resized and recorded with the real dmsetup, a
// group's left-overs torn down under a mounted snapshot volume, and a
// whole pool with two volumes deleted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "devroot.h"
#include "kivo_lvm.h"
#include "kivo_pool_meta.h"
#include "kivo_snapshot_origin.h"
#include "kivo_space_block.h"
#include "kivo_space_map.h"
#include "kivo_vspace.h"
#include "kvlib_file.h"
#include "sdk/storage/external/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// Both configuration keys are switched on before any test, as the layer test creates a snapshot
// origin. The tests use different partitions: md3 on the third ones, md2 on the fifth ones.
class SpaceDeleteVm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PrepareVmStorage();
        KVLIBCFileSetKeyValue("/etc.defaults/kivoinfo.conf", "supportsnapshot", "yes", "%s=\"%s\"\n");
        KVLIBCFileSetKeyValue("/etc/kivoinfo.conf", "enable_snapshot_origin", "yes", "%s=\"%s\"\n");
        ::mkdir("/etc/space", 0700);
        // The wrapper records the arguments that ReadFakeArgs returns below. The unmount itself
        // has to happen as well, since the first test expects the entry to leave /proc/mounts.
        InstallUmountWrapper();
    }
};

// Shows that a mounted volume does not stop the removal of its group: the file system is unmounted
// first, then the volumes, the group and the label go.
TEST_F(SpaceDeleteVm, LeftOverGroupUnderAMountedSnapshotVolume)
{
    ASSERT_TRUE(FileExists("/dev/sdb3")) << RunText("cat /proc/partitions");
    MustRun("mdadm --create /dev/md3 --run --metadata=1.2 --level=1 --raid-devices=2 --assume-clean /dev/sda3 /dev/sdb3");
    MustRun("pvcreate -ff -y /dev/md3 && vgcreate vg3 /dev/md3");
    // Only lvs1 gets a file system and a mount; lv stays plain, so the group holds one volume of
    // either sort.
    MustRun("lvcreate -y -L 4M -n lv vg3 && lvcreate -y -L 4M -n lvs1 vg3");
    MustRun("mkfs.ext4 -q -F /dev/vg3/lvs1");
    ::mkdir("/tmp/snap1", 0755);
    // Mounted under the name the snapshot tools use, as the table keeps it.
    ASSERT_EQ(::mount("/dev/vg3/lvs1", "/tmp/snap1", "ext4", 0, nullptr), 0) << std::strerror(errno);
    // Proves the starting point, as the later check that the mount is gone would otherwise pass
    // even if it had never been there.
    ASSERT_NE(ReadFile("/proc/mounts").find("/dev/vg3/lvs1 /tmp/snap1"), std::string::npos);

    EXPECT_EQ(KIVOLvmRmLvPath("/dev/md3"), 0);
    // Exactly one recorded call: the volume that is not mounted must not cause an unmount.
    EXPECT_EQ(ReadFakeArgs("umount"), std::vector<std::string>{"-f -k /tmp/snap1"});
    EXPECT_EQ(ReadFile("/proc/mounts").find("/tmp/snap1"), std::string::npos);
    // The mount point's directory has to go too, not just the mount.
    EXPECT_FALSE(FileExists("/tmp/snap1"));
    EXPECT_EQ(RunText("lvs --noheading -o lv_name vg3"), "");
    EXPECT_EQ(RunText("pvs --noheading -o pv_name /dev/md3"), "");
    // The removal stops at the physical volume label and leaves the array running, so the test
    // stops it itself.
    MustRun("mdadm --stop /dev/md3");
}

// Builds the pool from the bottom up, puts a layer on one volume, grows it, and then expects one
// delete call to undo the whole stack.
TEST_F(SpaceDeleteVm, PoolWithTwoVolumesAndALayer)
{
    ASSERT_TRUE(FileExists("/dev/sdd5")) << RunText("cat /proc/partitions");
    MustRun("mdadm --create /dev/md2 --run --metadata=1.2 --level=5 --raid-devices=4 --assume-clean "
         "/dev/sda5 /dev/sdb5 /dev/sdc5 /dev/sdd5");
    MustRun("pvcreate -ff -y /dev/md2 && vgcreate vg1 /dev/md2");
    MustRun("lvcreate -y -L 20M -n volume_1 vg1 && lvcreate -y -L 8M -n volume_2 vg1 && "
         "lvcreate -y -L 4M -n kivo_vg_reserved_area vg1");
    const std::string vgUuid = RunText("vgs --noheading -o vg_uuid vg1");
    // Super block and pool area are written before the dump, which builds the mapping file from
    // the storage; the pool is its one space, hence the 1. The lookup of volume_1 comes after
    // that.
    ASSERT_TRUE(WriteSpaceBlock("/dev/md2", SPACE_TYPE_POOL, "/dev/vg1", "/dev/vg1", vgUuid.c_str()));
    ASSERT_TRUE(WritePoolArea("/dev/vg1", {{"volume_1", "Media"}, {"volume_2", "Backup"}}));
    ASSERT_EQ(KIVOSpaceMapFileDump(), 1) << ReadFile(SZF_SPACE_MAPPING);

    // A snapshot origin over volume_1, as dmsetup itself sees it.
    PSPACE_INFO vol = nullptr;
    ASSERT_EQ(KIVOSpaceInfoGet("/dev/vg1/volume_1", &vol), 1);
    char top[128] = "";
    ASSERT_EQ(KIVOVirtualSpaceCreate(vol, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, top, sizeof top), 0);
    EXPECT_STREQ(top, "/dev/mapper/vol1-origin");
    // A device-mapper table names the device below as major:minor, so the same form is fetched for
    // the comparison.
    const std::string below = RunText("dmsetup info -c --noheadings -o major,minor vg1-volume_1");
    // The length is in sectors of 512 bytes: 20 MiB / 512 = 40960.
    EXPECT_EQ(RunText("dmsetup table vol1-origin"), "0 40960 snapshot-origin " + below);
    const std::string line = ReadFile("/tmp/vspace_layer.status");
    EXPECT_NE(line.find("SPACE:/dev/vg1/volume_1,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1"),
              std::string::npos)
        << line;
    // Position 0 means that the status line begins with the logical volume's uuid and an equals
    // sign, its key.
    EXPECT_EQ(line.find(RunText("lvs --noheading -o lv_uuid vg1/volume_1") + "="), 0u) << line;

    // Grown below: reload, suspend and resume take the new size.
    MustRun("lvextend -y -L 24M vg1/volume_1");
    // lvextend changes the volume below only; the layer keeps its old length until its table is
    // loaded anew. vol was read before the growth, yet the new length must come out: 24 MiB / 512
    // = 49152 sectors.
    EXPECT_EQ(KIVOSpaceSnapshotOriginResize(vol, "/dev/vg1/volume_1"), 0);
    EXPECT_EQ(RunText("dmsetup table vol1-origin"), "0 49152 snapshot-origin " + below);
    KIVOSpaceInfoListFree(vol);

    // The whole pool: the layer, the group, the array, the super blocks.
    ASSERT_EQ(KIVOSpaceDelete("/dev/vg1"), 0);
    EXPECT_EQ(RunText("dmsetup ls | grep vol1-origin"), "");
    EXPECT_EQ(RunText("lvs --noheading -o lv_name"), "");
    EXPECT_EQ(RunText("vgs --noheading -o vg_name"), "");
    EXPECT_EQ(RunText("cat /proc/mdstat | grep md2"), "");
    // Stopping the array alone would leave the superblock on its members, and mdadm --examine
    // would still succeed.
    EXPECT_NE(kivo::test::Run("mdadm --examine /dev/sda5 >/dev/null 2>&1"), 0) << "member superblock wiped";
    PKIVO_BLOCK b = KIVOSpaceBlockAlloc();
    // One buffer serves all four disks; 0 says that a disk no longer holds a space block.
    for (const char* d : {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"})
        EXPECT_EQ(KIVOSpaceDiskBlockGet(d, b), 0) << d;
    KIVOSpaceBlockFree(b);
    EXPECT_EQ(ReadFile("/tmp/vspace_layer.status"), "");
    const std::string map = ReadFile(SZF_SPACE_MAPPING);
    // Searching for the bare group name catches a left-over in any path or reference of the file.
    EXPECT_EQ(map.find("vg1"), std::string::npos) << map;
    PSPACE_INFO list = nullptr;
    EXPECT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 0);
    KIVOSpaceInfoListFree(list);
}

}  // namespace
