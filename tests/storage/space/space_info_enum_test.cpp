/*
 * Checks how the space list is put together from several sources: the XML map, the state of the
 * arrays, the job files of running builds and the layer status file. A test writes those inputs
 * first, then enumerates with or without a filter and walks the result in order. The return value
 * is the number of spaces, or -1 on failure. The list pointer must be null on entry, so it is
 * reset between calls, and each list returned is freed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_space.h"
#include "kvlib_error.h"
#include "sdk/storage/external/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

constexpr const char* kEnumMap = "/tmp/space/space_mapping.xml";

// One pool on a single array, carrying a volume and a LUN. It enumerates as three spaces, since
// the pool counts as one itself. Its size of 62914560 is 15 extents of 4194304 bytes.
const char kPool[] = R"(<space path="/dev/vg1" reference="@storage_pool">
  <device>
    <lvm path="/dev/vg1" uuid="Vg-U1" designed_pv_counts="1" status="normal" total_size="62914560" free_size="0" pe_size="4194304">
      <raids><raid path="/dev/md2" level="raid5" uuid="aa:bb"/></raids>
    </lvm>
  </device>
  <reference>
    <volumes><volume path="/volume1" dev_path="/dev/vg1/volume_1"/></volumes>
    <iscsitrgs><iscsitrg path="lun-0" dev_path="/dev/vg1/iscsi_0"/></iscsitrgs>
  </reference>
</space>
)";

class SpaceEnum : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Maps, job files and layer lines left from elsewhere would add or alter spaces, so they
        // go before the arrays and port masks are set to a known state.
        RemoveAll("/tmp/space");
        RemoveAll("/tmp/vspace_layer.status");
        RemoveFixtureArrays();
        UseModelPortMasks();
    }
    void TearDown() override { RemoveAll("/tmp/space"); }

    // Wraps the given space elements in a complete document, so a test supplies just the elements
    // it is about.
    static void Map(const std::string& spaces)
    {
        WriteFile(kEnumMap, "<?xml version=\"1.0\"?>\n<spaces>\n" + spaces + "</spaces>\n");
    }
    static std::vector<std::string> Refs(PSPACE_INFO list)
    {
        std::vector<std::string> out;
        for (; list; list = list->pNext)
            out.push_back(list->szReference);
        return out;
    }
    // Uses the number of the test process itself, which makes the job count as live. The sequence
    // number keeps several jobs apart.
    static void Job(int seq, const std::string& keys)
    {
        const std::string pid = std::to_string(::getpid());
        WriteFile("/tmp/space/space_building_" + pid + "_" + std::to_string(seq), "pid=" + pid + "\n" + keys);
    }
};

TEST_F(SpaceEnum, NothingMappedNothingBuilt)
{
    PSPACE_INFO list = nullptr;
    // A null filter asks for every space. A missing map is not an error but simply yields none.
    EXPECT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 0);
    EXPECT_EQ(list, nullptr);
    PSPACE_INFO notEmpty = KIVOSpaceInfoAlloc();
    // Refused because the list does not start empty. The caller still owns it and frees it below.
    EXPECT_EQ(KIVOSpaceInfoEnum(nullptr, &notEmpty), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    KIVOSpaceInfoListFree(notEmpty);
    // A map that exists but breaks off in the middle is a failure, unlike one that is absent.
    WriteFile(kEnumMap, "<spaces><space");
    EXPECT_EQ(KIVOSpaceInfoEnum(nullptr, &list), -1);
    EXPECT_EQ(list, nullptr);
}

TEST_F(SpaceEnum, PoolVolumesByTypeMask)
{
    // The array is built on partition 5 of three disks, which is what the container kind and the
    // disk filters below rely on.
    WriteFixtureArray(2, FixtureArrayRequests(5, 3), InSyncMembers({"sda5", "sdb5", "sdc5"}));
    // The 8 here returns as the volume size, 8 shifted left by 20 bits. The map gives no size for
    // the volume.
    MakeDiskImage("/tmp/lv1.img", 8);
    LoopDisk lv1("/tmp/lv1.img", "/dev/mapper/vg1-volume_1");
    ASSERT_TRUE(lv1.ok());
    Map(kPool);

    PSPACE_INFO list = nullptr;
    ASSERT_EQ(KIVOSpaceInfoEnumByType(SPACE_TYPE_VOLUME, &list), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type, SPACE_TYPE_VOLUME);
    EXPECT_STREQ(list->szPath, "/dev/vg1/volume_1");
    EXPECT_STREQ(list->szReference, "/volume1");
    EXPECT_STREQ(list->szContainerPath, "/dev/vg1");
    EXPECT_EQ(list->ullSize, 8u << 20);  // read again from the mapper node
    EXPECT_EQ(list->containerKind, 1);  // a pool on partition 5 of its disks
    EXPECT_EQ(list->redundancy, 1);
    EXPECT_EQ(list->diskLocation, SPACE_DISK_INTERNAL);
    EXPECT_EQ(list->status.state, SPACE_STATE_MAPPED);
    EXPECT_EQ(list->status.buildTask, -1);
    ASSERT_NE(list->pVg, nullptr);
    EXPECT_STREQ(list->pVg->szUUID, "Vg-U1");
    ASSERT_NE(list->pRaids, nullptr);
    EXPECT_STREQ(list->pRaids->pInfo->szUUID, "aa:bb");  // the file's uuid on the live record
    EXPECT_NE(list->pRaids->pInfo->pDisks, nullptr);
    KIVOSpaceInfoListFree(list);

    list = nullptr;
    // Several types are joined in one mask. The order is volumes, then LUNs, then the pool that
    // holds them.
    ASSERT_EQ(KIVOSpaceInfoEnumByType(SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI | SPACE_TYPE_POOL, &list), 3);
    EXPECT_EQ(Refs(list), (std::vector<std::string>{"/volume1", "lun-0", "/dev/vg1"}));
    PSPACE_INFO vol = list, lun = list->pNext, pool = lun->pNext;
    EXPECT_EQ(lun->type, SPACE_TYPE_ISCSI);
    EXPECT_EQ(pool->type, SPACE_TYPE_POOL);
    EXPECT_EQ(pool->ullSize, 62914560u);
    // The volume and the LUN share one copy of the group; the pool has its own.
    EXPECT_EQ(vol->pVg, lun->pVg);
    // Two spaces point at this one group, and the count records both holders, which freeing the
    // list has to respect.
    EXPECT_EQ(vol->pVg->references, 2);
    EXPECT_NE(pool->pVg, vol->pVg);
    KIVOSpaceInfoListFree(list);

    const SPACE_FILTER byRef = {"/dev/vg1"};
    list = nullptr;
    // Nothing matches, so the list stays null and can be passed to the next call without a reset.
    EXPECT_EQ(KIVOSpaceInfoEnum(&byRef, &list), 0);  // a reference never names a pool
    SPACE_FILTER inside = {};
    // The filter by container selects what lies in the pool and leaves out the pool itself.
    inside.szContainerPath = "/dev/vg1";
    EXPECT_EQ(KIVOSpaceInfoEnum(&inside, &list), 2);
    EXPECT_EQ(Refs(list), (std::vector<std::string>{"/volume1", "lun-0"}));
    KIVOSpaceInfoListFree(list);
    list = nullptr;
    SPACE_FILTER byDisk = {};
    // sdb is a member of the array under the pool, so the pool, the volume and the LUN all match.
    // sdd belongs to no array here and matches none.
    byDisk.szDiskPath = "/dev/sdb";
    EXPECT_EQ(KIVOSpaceInfoEnum(&byDisk, &list), 3);
    KIVOSpaceInfoListFree(list);
    list = nullptr;
    byDisk.szDiskPath = "/dev/sdd";
    EXPECT_EQ(KIVOSpaceInfoEnum(&byDisk, &list), 0);
    SPACE_FILTER byMd = {};
    byMd.szMdPath = "/dev/md2";
    int pools = SPACE_TYPE_POOL;
    // The filter holds a pointer to the mask and not its value, so the variable must live until
    // the call is done.
    byMd.pTypeMask = &pools;
    EXPECT_EQ(KIVOSpaceInfoEnum(&byMd, &list), 1);
    KIVOSpaceInfoListFree(list);
}

// A resync of 250 out of 1000 is reported as state 2 with task 13, and one still at 0 as task 12.
// A raid5 of three disks is degraded with two members and crashed with one. Only the crashed rows
// are abnormal; degraded still counts as usable.
TEST_F(SpaceEnum, StatusFromTheArrays)
{
    const struct {
        const char* what;
        std::string requests;
        std::vector<FixtureMember> members;
        int flags, state, task;
        unsigned long long done, total;
        int abnormal;
    } cases[] = {
        {"raid5 resyncing", FixtureArrayRequests(5, 3, "1 250 1000"), InSyncMembers({"sda3", "sdb3", "sdc3"}), 0, 2, 13, 250, 1000, 0},
        {"raid1 resync pending", FixtureArrayRequests(1, 2, "1 0 800"), InSyncMembers({"sda3", "sdb3"}), 0, 2, 12, 0, 800, 0},
        {"raid5 degraded, idle", FixtureArrayRequests(5, 3), InSyncMembers({"sda3", "sdb3"}), SPACE_FLAG_DEGRADED, 1, -1, 0, 0, 0},
        {"raid5 crashed", FixtureArrayRequests(5, 3), InSyncMembers({"sda3"}), SPACE_FLAG_CRASHED, 1, -1, 0, 0, 1},
        {"the array does not run", "array=none\n", {}, SPACE_FLAG_CRASHED, 1, -1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        WriteFixtureArray(3, c.requests, c.members);
        // The map text is the same in each round, even for the raid1 row, so the differences in
        // status come from the array alone.
        Map("<space path=\"/dev/md3\" reference=\"/volume2\"><device><raid path=\"/dev/md3\" level=\"raid5\"/>"
            "</device></space>\n");
        PSPACE_INFO list = nullptr;
        ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 1) << c.what;
        EXPECT_EQ(list->status.flags, c.flags) << c.what;
        EXPECT_EQ(list->status.state, c.state) << c.what;
        EXPECT_EQ(list->status.buildTask, c.task) << c.what;
        EXPECT_EQ(list->status.ullProgressDone, c.done) << c.what;
        EXPECT_EQ(list->status.ullProgressTotal, c.total) << c.what;
        EXPECT_EQ(KIVOSpaceIsAbnormal(list), c.abnormal) << c.what;
        EXPECT_EQ(list->containerKind, 2) << c.what;
        KIVOSpaceInfoListFree(list);
    }
    // No space at all is treated as abnormal.
    EXPECT_EQ(KIVOSpaceIsAbnormal(nullptr), 1);
}

// The kind follows from what lies under a space: 2 for one plain array, 3 for a bare partition, 4
// for md101, 5 for a group that mixes md2 with md101, and 6 for a group over md2 and md3.
TEST_F(SpaceEnum, ContainerKindsAndLocations)
{
    WriteFixtureArray(2, FixtureArrayRequests(1, 2), InSyncMembers({"sda3", "sdb3"}));
    WriteFixtureArray(3, FixtureArrayRequests(1, 2), InSyncMembers({"sdc3", "sdd3"}));
    WriteFixtureArray(101, FixtureArrayRequests(1, 2), InSyncMembers({"sda6", "sdb6"}));
    WritePortMasks("0x30000", "0x40", "0xf");
    RemoveAll("/sys/class/scsi_host");
    WritePmList("host3", "/dev/sdga,/dev/sdgb");
    // Called after the new masks and the host3 list are written and before any lookup, so that the
    // lookups go by these files and not by those of SetUp.
    kivo::storage::PortMasksReset();
    // One member is on an internal disk and the other on a disk from the host3 list. The mixture
    // gives the combined location expected for md4.
    WriteFixtureArray(4, FixtureArrayRequests(1, 2), InSyncMembers({"sda7", "sdga7"}));
    Map(R"(<space path="/dev/vg2" reference="@storage_pool"><device><lvm path="/dev/vg2" status="normal">
  <raids><raid path="/dev/md2" level="raid1"/><raid path="/dev/md3" level="raid1"/></raids></lvm></device></space>
<space path="/dev/md101" reference="/volumeX1"><device><raid path="/dev/md101" level="raid1"/></device></space>
<space path="/dev/vg3" reference="@storage_pool"><device><lvm path="/dev/vg3" status="normal">
  <raids><raid path="/dev/md2" level="raid1"/><raid path="/dev/md101" level="raid1"/></raids></lvm></device></space>
<space path="/dev/md4" reference="/volume4"><device><raid path="/dev/md4" level="raid1"/></device></space>
<space path="/dev/sdq1" reference="/volume5"/>
)");
    PSPACE_INFO list = nullptr;
    ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 5);
    const struct {
        int kind;
        int location;
    } want[] = {{6, SPACE_DISK_INTERNAL}, {4, SPACE_DISK_INTERNAL}, {5, SPACE_DISK_INTERNAL},
                {2, SPACE_DISK_INTERNAL_EBOX}, {3, SPACE_DISK_INTERNAL}};
    PSPACE_INFO s = list;
    // The wanted rows stand in the order of the map, so the list is walked alongside them.
    for (const auto& w : want) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->containerKind, w.kind) << s->szPath;
        EXPECT_EQ(s->diskLocation, w.location) << s->szPath;
        s = s->pNext;
    }
    KIVOSpaceInfoListFree(list);
}

// A job either updates the space it matches or, if it creates one, adds a new entry at the end.
// Three mapped spaces and two jobs give four entries, because the pool job matches /dev/vg1.
TEST_F(SpaceEnum, BuildJobsMergeIn)
{
    WriteFixtureArray(2, FixtureArrayRequests(5, 3), InSyncMembers({"sda5", "sdb5", "sdc5"}));
    Map(kPool);
    // A volume being created in the pool, and the pool itself being expanded.
    Job(1, "path=/volume9\nspace_type=1\ndevice_type=1\nstep=8\nbuild_task=14\npool_path=/dev/vg1\n"
           "building_devices=/dev/vg1/volume_9\n");
    Job(2, "path=/dev/vg1\nspace_type=4\ndevice_type=1\nstep=9\nbuild_task=3\nbuilding_devices=/dev/md2\n");
    PSPACE_INFO list = nullptr;
    ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 4);
    EXPECT_EQ(Refs(list), (std::vector<std::string>{"/volume1", "lun-0", "/dev/vg1", "/volume9"}));
    // The volume and the LUN have no job of their own. They are marked as building because the
    // pool that contains them is being expanded.
    for (PSPACE_INFO s = list; s; s = s->pNext) {
        EXPECT_EQ(s->status.state, SPACE_STATE_BUILDING) << s->szReference;
        EXPECT_EQ(s->status.flags, SPACE_FLAG_BUILDING) << s->szReference;
        EXPECT_EQ(s->status.builderPid, ::getpid()) << s->szReference;
    }
    PSPACE_INFO created = list->pNext->pNext->pNext;
    EXPECT_EQ(created->status.buildTask, 14);
    EXPECT_EQ(created->status.ullProgressDone, 1u);
    EXPECT_STREQ(created->szContainerPath, "/dev/vg1");
    KIVOSpaceInfoListFree(list);

    // Once the map holds the new volume, its job only updates it.
    RemoveAll("/tmp/space/space_building_" + std::to_string(::getpid()) + "_2");
    std::string pool = kPool;
    // A replacement of length zero is an insertion, which puts volume9 behind volume1 inside the
    // volumes element.
    pool.replace(pool.find("</volumes>"), 0, "<volume path=\"/volume9\" dev_path=\"/dev/vg1/volume_9\"/>");
    Map(pool);
    list = nullptr;
    ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 4);
    // The new volume now takes its place from the map, second in the list, instead of being
    // appended.
    EXPECT_EQ(Refs(list), (std::vector<std::string>{"/volume1", "/volume9", "lun-0", "/dev/vg1"}));
    // With the pool's job file gone, volume1 is plainly mapped again, and the remaining job
    // touches volume9 alone.
    EXPECT_EQ(list->status.state, SPACE_STATE_MAPPED);
    EXPECT_EQ(list->pNext->status.state, SPACE_STATE_BUILDING);
    EXPECT_EQ(list->pNext->status.buildTask, 14);
    KIVOSpaceInfoListFree(list);

    // Jobs that create nothing and match nothing are dropped; an array job
    // of task 1 brings its member list.
    RemoveAll("/tmp/space");
    Map(kPool);
    Job(3, "path=/volume7\nspace_type=1\ndevice_type=2\nstep=3\nbuild_task=7\n");
    // Three disks with a spare requested: the last one, sdf, becomes the spare, which leaves 2
    // raid disks. The disk list is built back to front, so sdf is at its head.
    Job(4, "path=/volume8\nspace_type=1\ndevice_type=2\nstep=5\nbuild_task=1\ndisks=sdd,sde,sdf\nis_add_spare=1\n"
           "raid_level=4\n");
    list = nullptr;
    // Three spaces from the map and the one of task 1. The job of task 7 creates nothing and
    // leaves no entry.
    ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 4);
    PSPACE_INFO job = list->pNext->pNext->pNext;
    EXPECT_STREQ(job->szReference, "/volume8");
    ASSERT_NE(job->pRaids, nullptr);
    EXPECT_EQ(job->pRaids->pInfo->raidDisks, 2);
    EXPECT_STREQ(job->pRaids->pInfo->pDisks->szPath, "sdf");
    EXPECT_EQ(job->pRaids->pInfo->pDisks->status, RAID_DISK_SPARE);
    EXPECT_EQ(job->status.flags, 0);
    KIVOSpaceInfoListFree(list);
}

// The job names no pool, and the mapped space has no container path. Two missing paths must not be
// taken for a match, or this space would be marked as building.
TEST_F(SpaceEnum, AVolumeJobLeavesSpacesWithoutAContainerPathAlone)
{
    WriteFixtureArray(4, FixtureArrayRequests(1, 2), InSyncMembers({"sda3", "sdb3"}));
    // The reference before the path leaves the container path empty.
    Map("<space reference=\"/volume4\" path=\"/dev/md4\"><device><raid path=\"/dev/md4\" level=\"raid1\"/></device>"
        "</space>\n");
    Job(1, "path=/volume9\nspace_type=1\ndevice_type=2\nstep=8\nbuild_task=3\n");
    PSPACE_INFO list = nullptr;
    // The job itself adds no entry either, so the mapped space stands alone.
    ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 1);
    EXPECT_STREQ(list->szReference, "/volume4");
    EXPECT_EQ(list->status.state, SPACE_STATE_MAPPED);
    EXPECT_EQ(list->status.flags, 0);
    KIVOSpaceInfoListFree(list);
}

// The status line ties a mapper device to /dev/md2. That device becomes both the snapshot device
// and the top device of the space, while a space without a line gets an empty top device.
TEST_F(SpaceEnum, LayerDevicesAndLayerPaths)
{
    WriteFixtureArray(2, FixtureArrayRequests(1, 2), InSyncMembers({"sda3", "sdb3"}));
    Map("<space path=\"/dev/md2\" reference=\"/volume1\"><device><raid path=\"/dev/md2\" level=\"raid1\"/></device>"
        "</space>\n<space path=\"/dev/sdq1\" reference=\"/volume2\"/>\n");
    WriteFile("/tmp/vspace_layer.status",
              "aa:bb=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n");
    PSPACE_INFO list = nullptr;
    ASSERT_EQ(KIVOSpaceInfoEnum(nullptr, &list), 2);
    EXPECT_STREQ(list->szSnapshotDev, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(list->szTopDev, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(list->pNext->szTopDev, "");
    KIVOSpaceInfoListFree(list);

    // A layer device in the filter stands for its space.
    SPACE_FILTER f = {};
    // The filter path appears nowhere in the map. It is first traced to /dev/md2, and the space
    // returned still carries its own path.
    f.szPath = "/dev/mapper/vol1-origin";
    list = nullptr;
    ASSERT_EQ(KIVOSpaceInfoEnum(&f, &list), 1);
    EXPECT_STREQ(list->szPath, "/dev/md2");
    KIVOSpaceInfoListFree(list);
    list = nullptr;
    // A path that is no layer device is compared directly, even while a status file exists.
    f.szPath = "/dev/sdq1";
    ASSERT_EQ(KIVOSpaceInfoEnum(&f, &list), 1);
    EXPECT_STREQ(list->szReference, "/volume2");
    KIVOSpaceInfoListFree(list);
}

}  // namespace
