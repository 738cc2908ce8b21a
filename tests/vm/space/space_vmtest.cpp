// A real storage pool (a volume group on a RAID 5 array) and a RAID 1
// volume in the VM: the LVM listings, the space list built over them, and
// their teardown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_lvm.h"
#include "kivo_raid.h"
#include "kivo_space.h"
#include "kvlib_error.h"
#include "sdk/storage/external/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// ASSERT returns from this helper alone, so a failed command marks the test as failed while the
// caller carries on with its next line. Standard error joins the captured text to show up in the
// failure message.
void Must(const std::string& cmd)
{
    std::string out;
    ASSERT_EQ(kivo::test::Run(cmd + " 2>&1", &out), 0) << cmd << "\n" << out;
}

// Trims blanks and newlines at both ends, because the LVM tools indent their columns. The exit
// status is dropped: a command that fails and one that prints nothing both give "", which the
// teardown checks use as "no such thing".
std::string Out(const std::string& cmd)
{
    std::string out;
    kivo::test::Run(cmd + " 2>/dev/null", &out);
    const size_t b = out.find_first_not_of(" \n");
    const size_t e = out.find_last_not_of(" \n");
    return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

// The storage is prepared once for the suite, so the tests share one set of disks. GroupsTornDown
// takes apart the arrays, the group and the mapping file that PoolListedAndMapped leaves behind;
// it cannot run alone or first.
class SpaceVm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PrepareVmStorage();
    }
};

TEST_F(SpaceVm, PoolListedAndMapped)
{
    ASSERT_TRUE(FileExists("/dev/sdd5")) << Out("cat /proc/partitions");
    // --assume-clean leaves out the initial sync, so the array is at rest as soon as it exists,
    // and --run keeps mdadm from asking for confirmation.
    Must("mdadm --create /dev/md2 --run --metadata=1.2 --level=5 --raid-devices=4 --assume-clean "
         "/dev/sda5 /dev/sdb5 /dev/sdc5 /dev/sdd5");
    Must("mdadm --create /dev/md3 --run --metadata=1.2 --level=1 --raid-devices=2 --assume-clean /dev/sda3 /dev/sdb3");
    Must("pvcreate -ff -y /dev/md2 && vgcreate vg1 /dev/md2");
    // Both sizes are whole multiples of LVM's default 4 MiB extent, so lvcreate does not round
    // them up: 20 MiB is 20971520 bytes and 8 MiB is 8388608, the figures expected below.
    Must("lvcreate -y -L 20M -n volume_1 vg1 && lvcreate -y -L 8M -n iscsi_0 vg1");

    PLVM_VG_SB_LIST groups = nullptr;
    ASSERT_EQ(KIVOLvmVgSbEnum(&groups), 1);
    // A reference into the list, valid only until KIVOLvmVgSbListFree.
    const LVM_VG_SB& vg = *groups->pVg;
    EXPECT_STREQ(vg.szPath, "/dev/vg1");
    EXPECT_EQ(vg.szUUID, Out("vgs --noheading -o vg_uuid vg1"));
    // Bytes without a suffix make the tool's answer a bare number that can be compared with
    // to_string as text.
    EXPECT_EQ(std::to_string(vg.ullSize), Out("vgs --noheading --units b --nosuffix -o vg_size vg1"));
    EXPECT_EQ(std::to_string(vg.ullExtentSize), Out("vgs --noheading --units b --nosuffix -o vg_extent_size vg1"));
    ASSERT_EQ(vg.pPVList->nItem, 1);
    EXPECT_STREQ(KVLIBCSzListGet(vg.pPVList, 0), "/dev/md2");
    std::vector<std::string> lvs;
    for (PLVM_LV_INFO lv = vg.pLVList; lv; lv = lv->pNext)
        lvs.push_back(std::string(lv->szPath) + " " + std::to_string(lv->ullSize));
    // Sorted first, so the check does not depend on the order in which the volumes are listed.
    std::sort(lvs.begin(), lvs.end());
    EXPECT_EQ(lvs, (std::vector<std::string>{"/dev/vg1/iscsi_0 8388608", "/dev/vg1/volume_1 20971520"}));
    // Copied out because vg dies with the list on the next line, while the mapping file below
    // still needs the uuid.
    const std::string vgUuid = vg.szUUID;
    KIVOLvmVgSbListFree(groups);

    PLVM_PV_SB_LIST pvs = nullptr;
    // One entry although two arrays exist: md3 has not been through pvcreate yet.
    ASSERT_EQ(KIVOLvmPvSbEnum(&pvs), 1);
    EXPECT_STREQ(pvs->pPv->szPVPath, "/dev/md2");
    EXPECT_STREQ(pvs->pPv->szVGPath, "/dev/vg1");
    EXPECT_EQ(pvs->pPv->pvCount, 1);
    KIVOLvmPvSbListFree(pvs);
    char uuid[256] = "";
    ASSERT_EQ(KIVOLvmLvUUIDGet("/dev/vg1/volume_1", uuid, sizeof uuid), 0);
    EXPECT_EQ(uuid, Out("lvs --noheading -o lv_uuid /dev/vg1/volume_1"));
    char lvPath[128] = "";
    ASSERT_EQ(KIVOLvmGetLvPath("/dev/md2", lvPath, sizeof lvPath), 0);
    // Either volume of the group will do, so only the start of the path is checked; rfind from
    // position 0 returns 0 exactly when the string begins with the prefix.
    EXPECT_EQ(std::string(lvPath).rfind("/dev/vg1/", 0), 0u);

    char md2Uuid[64] = "", md3Uuid[64] = "";
    ASSERT_EQ(KIVORaidUUIDGet("/dev/md2", md2Uuid, sizeof md2Uuid), 1);
    ASSERT_EQ(KIVORaidUUIDGet("/dev/md3", md3Uuid, sizeof md3Uuid), 1);
    // The mapping is written by hand around the real uuids of the group and the arrays. The pool's
    // total_size, 50331648, is 12 extents of 4194304 bytes. The volume and the LUN carry no size
    // here, so the sizes expected for them have to come from the logical volumes.
    WriteFile(SZF_SPACE_MAPPING,
              std::string("<?xml version=\"1.0\"?>\n<spaces>\n"
                          "<space path=\"/dev/vg1\" reference=\"@storage_pool\"><device>"
                          "<lvm path=\"/dev/vg1\" uuid=\"") +
                  vgUuid + "\" designed_pv_counts=\"1\" status=\"normal\" total_size=\"50331648\" free_size=\"0\" "
                           "pe_size=\"4194304\"><raids><raid path=\"/dev/md2\" level=\"raid5\" uuid=\"" +
                  md2Uuid +
                  "\"/></raids></lvm></device><reference>"
                  "<volumes><volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\"/></volumes>"
                  "<iscsitrgs><iscsitrg path=\"lun-0\" dev_path=\"/dev/vg1/iscsi_0\"/></iscsitrgs>"
                  "</reference></space>\n"
                  "<space path=\"/dev/md3\" reference=\"/volume2\"><device><raid path=\"/dev/md3\" level=\"raid1\" uuid=\"" +
                  md3Uuid + "\"/></device></space>\n</spaces>\n");
    PSPACE_INFO list = nullptr;
    // Two space elements give four entries: the pool's volume, its LUN, the pool itself and the
    // volume on md3.
    ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 4);
    // The rows stand in the order the list must have. kind is 1 for the spaces on vg1 and 2 for
    // the one that sits directly on an array.
    const struct {
        const char* reference;
        const char* path;
        int type;
        unsigned long long size;
        int kind;
    } want[] = {
        {"/volume1", "/dev/vg1/volume_1", SPACE_TYPE_VOLUME, 20971520, 1},
        {"lun-0", "/dev/vg1/iscsi_0", SPACE_TYPE_ISCSI, 8388608, 1},
        {"/dev/vg1", "/dev/vg1", SPACE_TYPE_POOL, 50331648, 1},
        {"/volume2", "/dev/md3", SPACE_TYPE_VOLUME, 0, 2},
    };
    // List and table advance in step; the null check inside the loop stops the test before a list
    // that is too short would be dereferenced.
    PSPACE_INFO s = list;
    for (const auto& w : want) {
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->szReference, w.reference);
        EXPECT_STREQ(s->szPath, w.path);
        EXPECT_EQ(s->type, w.type) << w.reference;
        // A size of 0 marks a row without a fixed number: what mdadm leaves usable on md3 depends
        // on its metadata, so the kernel is asked instead.
        if (w.size)
            EXPECT_EQ(s->ullSize, w.size) << w.reference;
        else
            EXPECT_EQ(std::to_string(s->ullSize), Out("blockdev --getsize64 /dev/md3"));
        EXPECT_EQ(s->containerKind, w.kind) << w.reference;
        EXPECT_EQ(s->diskLocation, SPACE_DISK_INTERNAL) << w.reference;
        EXPECT_EQ(s->status.flags, 0) << w.reference;
        EXPECT_EQ(s->status.state, SPACE_STATE_MAPPED) << w.reference;
        ASSERT_NE(s->pRaids, nullptr) << w.reference;
        EXPECT_EQ(s->pRaids->pInfo->status, RAID_STATUS_NORMAL) << w.reference;
        s = s->pNext;
    }
    // The head of the list is /volume1 on the RAID 5 array, which survives the loss of one member.
    EXPECT_EQ(list->redundancy, 1);
    KIVOSpaceInfoListFree(list);

    // A failed member: every space of the pool is degraded, none abnormal.
    Must("mdadm /dev/md2 --fail /dev/sdc5");
    // Waits until the kernel reports no sync running on md2, for at most 50 rounds of 100 ms,
    // about 5 seconds. Running out of rounds is no failure in itself; the checks below then
    // decide.
    for (int i = 0; i < 50 && Out("cat /sys/block/md2/md/sync_completed") != "none"; ++i)
        ::usleep(100 * 1000);
    // The pointer still holds the freed list, so it is cleared before it serves as an output
    // again.
    list = nullptr;
    SPACE_FILTER inPool = {};
    inPool.szVGPath = "/dev/vg1";
    ASSERT_EQ(KIVOSpaceInfoEnum(&inPool, &list), 1);  // only the pool holds its group when filtered
    EXPECT_EQ(list->status.flags, SPACE_FLAG_DEGRADED);
    EXPECT_EQ(KIVOSpaceIsAbnormal(list), 0);
    KIVOSpaceInfoListFree(list);
    list = nullptr;
    SPACE_FILTER onDisk = {};
    onDisk.szDiskPath = "/dev/sdc";
    // Partition sdc5 belongs to md2, and a failed member still counts as lying on its disk. md3 is
    // built on sda3 and sdb3, so /volume2 is left out and the three spaces of the pool remain.
    ASSERT_EQ(KIVOSpaceInfoEnum(&onDisk, &list), 3);
    for (s = list; s; s = s->pNext)
        EXPECT_EQ(s->status.flags, SPACE_FLAG_DEGRADED) << s->szReference;
    KIVOSpaceInfoListFree(list);
}

// Starts from the state the test before it leaves: vg1 on a degraded md2, a bare md3 and the
// handwritten mapping file. Groups go before arrays, since active logical volumes keep their array
// busy and it could not be stopped.
TEST_F(SpaceVm, GroupsTornDown)
{
    // md3 has carried no group so far; it gets one here so that the removal by array path has
    // something to take down.
    Must("pvcreate -ff -y /dev/md3 && vgcreate vg2 /dev/md3 && lvcreate -y -L 4M -n volume_2 vg2");
    ASSERT_TRUE(FileExists("/dev/mapper/vg2-volume_2"));
    // Given just the array's device, the call must remove the volumes, the group and the physical
    // volume label on it.
    EXPECT_EQ(KIVOLvmRmLvPath("/dev/md3"), 0);
    EXPECT_EQ(Out("vgs --noheading -o vg_name vg2"), "");
    EXPECT_EQ(Out("pvs --noheading -o pv_name /dev/md3"), "");

    PKVLIBSZLIST pvs = KVLIBCSzListAlloc(128);
    KVLIBCSzListPush(&pvs, "/dev/md2");
    // Here the caller names the group and its physical volumes, and still frees the list
    // afterwards.
    EXPECT_EQ(KIVOLvmRemove("/dev/vg1", pvs), 0);
    KVLIBCSzListFree(pvs);
    EXPECT_EQ(Out("vgs --noheading -o vg_name"), "");
    EXPECT_FALSE(FileExists("/dev/mapper/vg1-volume_1"));
    EXPECT_FALSE(FileExists("/dev/vg1"));
    PLVM_VG_SB_LIST groups = nullptr;
    // No groups is a count of 0, not an error, and the output stays null, so there is nothing to
    // free.
    EXPECT_EQ(KIVOLvmVgSbEnum(&groups), 0);
    EXPECT_EQ(groups, nullptr);

    for (const char* md : {"/dev/md2", "/dev/md3"}) {
        PRAID_INFO r = nullptr;
        ASSERT_EQ(KIVORaidInfoGet(md, &r), 1) << md;
        EXPECT_EQ(KIVORaidRemove(r), 0) << md;
        KIVORaidInfoFree(r);
    }
    PRAID_LIST arrays = nullptr;
    EXPECT_EQ(KIVORaidInfoEnum(&arrays), 0);
    RAID_SB_INFO sb = {};
    // One former member of each array: sda5 was in md2 and sdb3 in md3. A result of 0 means that
    // no superblock is found any more, so removal has to wipe the members and not just stop the
    // array.
    EXPECT_EQ(KIVORaidSuperblockGet("/dev/sda5", &sb), 0);
    EXPECT_EQ(KIVORaidSuperblockGet("/dev/sdb3", &sb), 0);
    // With the arrays gone the mapped spaces come out crashed.
    PSPACE_INFO list = nullptr;
    // The mapping file still describes both spaces, so all four entries are listed although no
    // device stands behind them.
    ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 4);
    for (PSPACE_INFO s = list; s; s = s->pNext)
        EXPECT_TRUE(s->status.flags & SPACE_FLAG_CRASHED) << s->szReference;
    KIVOSpaceInfoListFree(list);
}

}  // namespace
