/*
 * Drives the RAID library against arrays described in text and, in one test, a loop device.
 * WriteFixtureArray lays down the answers to the driver's requests and the members' sysfs files,
 * CannedAnswer fixes what mdadm and grep print, and ReadFakeArgs tells which calls were made. The
 * first tests cover the status rule and member reading, which the array reading and enumeration
 * tests build on; the later ones cover in-memory lists, component sizes, superblock listings and
 * removal. Tests on the Raid fixture start without arrays, while the plain ones set up what they
 * need themselves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_raid.h"
#include "kvlib_error.h"
#include "sdk/storage/external/internal.h"
#include "sdk/storage/raid/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// Builds a member list from statuses alone, with paths sda5, sdb5 and so on. Each push goes to the
// front, so the last status comes first in the list. The caller frees the list or hands it to a
// RAID_INFO.
PRAID_DISK_LIST Members(const std::vector<int>& statuses)
{
    PRAID_DISK_LIST head = nullptr;
    int i = 0;
    for (int st : statuses) {
        PRAID_DISK_LIST d = KIVORaidDiskListAlloc();
        std::snprintf(d->szPath, sizeof d->szPath, "/dev/sd%c5", 'a' + i++);
        d->status = st;
        KIVORaidDiskListPush(&head, d);
    }
    return head;
}

// Text of the driver's answers for one array. size is in KiB, and bytes is 3 x 1024 x 1024, which
// fits a four-disk RAID 5. more goes last because a later line for the same name wins: a caller's
// own sync line replaces the idle one before it.
std::string Requests(int level, int raidDisks, int state = 0, const std::string& more = {})
{
    return "major_version=1\nminor_version=2\nlevel=" + std::to_string(level) + "\nsize=1024\nraid_disks=" +
           std::to_string(raidDisks) + "\nactive_disks=" + std::to_string(raidDisks) +
           "\nspare_disks=0\nbytes=3145728\nstate=" + std::to_string(state) + "\nsync=0 0 0\n" + more;
}

std::vector<FixtureMember> InSync(int n)
{
    std::vector<FixtureMember> m;
    for (int i = 0; i < n; ++i)
        m.push_back({std::string("sd") + char('a' + i) + "5", "in_sync", std::to_string(i)});
    return m;
}

// Arrays left by an earlier test would show up in the enumeration, so each test starts by removing
// them. mdadm and grep are replaced before any library call, so that the real mdadm cannot touch
// the machine's disks.
class Raid : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveFixtureArrays();
        UseModelPortMasks();
        InstallCannedTool("/sbin/mdadm");
        InstallCannedTool("/bin/grep");
    }
};

TEST(RaidStatus, DecisionByLevelAndMembers)
{
    constexpr int S = RAID_DISK_IN_SYNC, F = RAID_DISK_FAILED, E = RAID_DISK_CRASHED, P = RAID_DISK_SPARE;
    // The count of in-sync members against raid_disks decides. RAID 6 with 4 of 6 has lost two and
    // is degraded; with 3 it is crashed. A member in the error state overrides the count: the RAID
    // 1 row has two disks in sync and is crashed all the same. RAID 10 with 2 of 4 is degraded,
    // although a count cannot tell whether the lost two held the same data.
    const struct {
        const char* what;
        int level, raidDisks;
        std::vector<int> members;
        int status;
    } cases[] = {
        {"raid5 3 of 4", 5, 4, {S, S, S, F}, RAID_STATUS_DEGRADED},
        {"raid5 2 of 4", 5, 4, {S, S, F, F}, RAID_STATUS_CRASHED},
        {"raid5 with an error member", 5, 4, {S, S, S, E}, RAID_STATUS_CRASHED},
        {"raid1 full and an error member", 1, 2, {S, S, E}, RAID_STATUS_CRASHED},
        {"no members", 1, 2, {}, RAID_STATUS_CRASHED},
        {"raid6 4 of 6", 6, 6, {S, S, S, S, F, P}, RAID_STATUS_DEGRADED},
        {"raid6 3 of 6", 6, 6, {S, S, S, F, F, F}, RAID_STATUS_CRASHED},
        {"raid1 1 of 2", 1, 2, {S, F}, RAID_STATUS_DEGRADED},
        {"raid0 full", 0, 2, {S, S}, RAID_STATUS_NORMAL},
        {"raid0 1 of 2", 0, 2, {S, F}, RAID_STATUS_CRASHED},
        {"linear", -1, 3, {S, S, S}, RAID_STATUS_NORMAL},
        {"raid10 by count", 10, 4, {S, S, F, F}, RAID_STATUS_DEGRADED},
    };
    for (const auto& c : cases) {
        mdu_array_info_t info = {};
        info.level = c.level;
        info.raid_disks = c.raidDisks;
        PRAID_DISK_LIST m = Members(c.members);
        int status = -9;
        EXPECT_EQ(KIVORaidDecideStatus(&info, m, &status), 0) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        KIVORaidDiskListFree(m);
    }
    mdu_array_info_t level4 = {};
    level4.level = 4;
    level4.raid_disks = 3;
    int status = -9;
    // The null list is not what fails here, since the row without members passes one too and gets
    // a status. Level 4 is refused, and status keeps its -9.
    EXPECT_EQ(KIVORaidDecideStatus(&level4, nullptr, &status), -1);
    EXPECT_EQ(status, -9);
    EXPECT_EQ(KIVORaidDecideStatus(nullptr, nullptr, &status), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    // How many disks a level can lose: a three-way RAID 1 survives on one disk, hence 2, and five
    // disks of RAID 10 give 2 as well. An unknown level gives -1.
    EXPECT_EQ(KIVORaidParityDiskCount(RAID_LEVEL_1, 3), 2);
    EXPECT_EQ(KIVORaidParityDiskCount(RAID_LEVEL_10, 5), 2);
    EXPECT_EQ(KIVORaidParityDiskCount(0x40, 3), -1);
}

TEST_F(Raid, MemberStatesAndSlots)
{
    // The slot matters as much as the state: a spare with slot none is idle, but a spare that
    // holds slot 2 is being rebuilt into it. Where words are combined, faulty beats in_sync. A
    // blocked member still counts as in sync, while write_error makes a member crashed.
    WriteFixtureArray(2, Requests(5, 7),
                      {{"sda5", "in_sync", "0"},
                       {"sdb5", "faulty", "1"},
                       {"sdc5", "spare", "none"},
                       {"sdd5", "spare", "2"},
                       {"sde5", "in_sync,write_mostly", "4"},
                       {"sdf5", "blocked", "5"},
                       {"sdg5", "faulty,in_sync", "6"},
                       {"sdh5", "write_error", "7"}});
    PRAID_DISK_LIST head = nullptr;
    ASSERT_EQ(KIVORaidDiskListGet("/dev/md2", &head), 0);
    const struct {
        const char* path;
        int status, slot;
    } want[] = {
        // Greatest directory name first.
        {"/dev/sdh5", RAID_DISK_CRASHED, 7}, {"/dev/sdg5", RAID_DISK_FAILED, 6},
        {"/dev/sdf5", RAID_DISK_IN_SYNC, 5}, {"/dev/sde5", RAID_DISK_IN_SYNC, 4},
        {"/dev/sdd5", RAID_DISK_REBUILDING, 2}, {"/dev/sdc5", RAID_DISK_SPARE, -1},
        {"/dev/sdb5", RAID_DISK_FAILED, 1}, {"/dev/sda5", RAID_DISK_IN_SYNC, 0},
    };
    PRAID_DISK_LIST d = head;
    for (const auto& w : want) {
        ASSERT_NE(d, nullptr) << w.path;
        EXPECT_STREQ(d->szPath, w.path);
        EXPECT_EQ(d->status, w.status) << w.path;
        EXPECT_EQ(d->slot, w.slot) << w.path;
        d = d->pNext;
    }
    EXPECT_EQ(d, nullptr);
    // Statuses combine as bits: sdf5, sde5 and sda5 are in sync and sdc5 is spare, which makes 4.
    // The rebuilding sdd5 does not count as a spare.
    EXPECT_EQ(KIVORaidDiskCount(head, RAID_DISK_IN_SYNC | RAID_DISK_SPARE), 4);
    KIVORaidDiskListFree(head);

    // A member whose state cannot be read is left out; the rest stay.
    WriteFile("/sys/block/md2/md/dev-sdb5/state", "");
    RemoveAll("/sys/block/md2/md/dev-sdc5/slot");
    head = nullptr;
    ASSERT_EQ(KIVORaidDiskListGet("/dev/md2", &head), 0);
    int n = 0;
    for (d = head; d; d = d->pNext, ++n) {
        EXPECT_STRNE(d->szPath, "/dev/sdb5");
        EXPECT_STRNE(d->szPath, "/dev/sdc5");
    }
    EXPECT_EQ(n, 6);
    KIVORaidDiskListFree(head);

    head = nullptr;
    EXPECT_EQ(KIVORaidDiskListGet("/dev/sda", &head), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_RAID_NOT_MD);
    EXPECT_EQ(KIVORaidDiskListGet("/dev/md9", &head), 0);  // no members: empty
    EXPECT_EQ(head, nullptr);
}

TEST_F(Raid, InfoGetFromRequests)
{
    // sdd5 is a spare that holds slot 3, so it is rebuilding and only three of four members are in
    // sync. That makes the array degraded although the driver's own state is 0.
    WriteFixtureArray(2, Requests(5, 4, 0, "sync=1 300 1000\n"),
                      {{"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}, {"sdc5", "in_sync", "2"},
                       {"sdd5", "spare", "3"}});
    PRAID_INFO r = nullptr;
    ASSERT_EQ(KIVORaidInfoGet("/dev/md2", &r), 1);
    EXPECT_EQ(r->mdNum, 2);
    EXPECT_STREQ(r->szPath, "/dev/md2");
    EXPECT_EQ(r->level, RAID_LEVEL_5);
    EXPECT_EQ(r->majorVersion, 1);
    EXPECT_EQ(r->minorVersion, 2);
    EXPECT_EQ(r->ullSize, 3145728u);
    EXPECT_EQ(r->ullComponentSize, 1024u * 1024);
    EXPECT_EQ(r->status, RAID_STATUS_DEGRADED);
    EXPECT_EQ(r->sync.state, RAID_SYNC_RUNNING);
    EXPECT_EQ(r->sync.ullDone, 300u);
    EXPECT_EQ(r->sync.ullTotal, 1000u);
    EXPECT_STREQ(r->pDisks->szPath, "/dev/sdd5");
    EXPECT_EQ(r->pDisks->status, RAID_DISK_REBUILDING);
    EXPECT_STREQ(r->szUUID, "");
    KIVORaidInfoFree(r);

    // RAID 10 takes its status from the driver's state: 1 is degraded, 2 is crashed and 7 fails
    // the read, even with all four members in sync. RAID 0 and linear report a component size of 0
    // although size is 1024. A sync at 0 of 500 gives state 2, not yet started. An array that does
    // not run gives result 0, which callers can tell from the -1 of a failed request.
    const struct {
        const char* what;
        std::string requests;
        std::vector<FixtureMember> members;
        int result;
        int status;
        unsigned long long component;
        int sync;
    } cases[] = {
        {"raid10 takes the driver's state", Requests(10, 4, 1), InSync(4), 1, RAID_STATUS_DEGRADED, 1024 * 1024, 0},
        {"raid10 driver crashed", Requests(10, 4, 2), InSync(4), 1, RAID_STATUS_CRASHED, 1024 * 1024, 0},
        {"raid0 has no component size", Requests(0, 2), InSync(2), 1, RAID_STATUS_NORMAL, 0, 0},
        {"linear", Requests(-1, 2), InSync(2), 1, RAID_STATUS_NORMAL, 0, 0},
        {"resync not started", Requests(1, 2, 0, "sync=1 0 500\n"), InSync(2), 1, RAID_STATUS_NORMAL, 1024 * 1024, 2},
        {"level 4 cannot be read", Requests(4, 3), InSync(3), -1, 0, 0, 0},
        {"no array runs", "array=none\n", {}, 0, 0, 0, 0},
        {"info request fails", Requests(1, 2, 0, "fail=info\n"), InSync(2), -1, 0, 0, 0},
        {"size request fails", Requests(1, 2, 0, "fail=size\n"), InSync(2), -1, 0, 0, 0},
        {"sync request fails", Requests(1, 2, 0, "fail=sync\n"), InSync(2), -1, 0, 0, 0},
        {"unknown driver state", Requests(10, 4, 7), InSync(4), -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        WriteFixtureArray(3, c.requests, c.members);
        r = nullptr;
        EXPECT_EQ(KIVORaidInfoGet("/dev/md3", &r), c.result) << c.what;
        if (c.result == 1 && r) {
            EXPECT_EQ(r->status, c.status) << c.what;
            EXPECT_EQ(r->ullComponentSize, c.component) << c.what;
            EXPECT_EQ(r->sync.state, c.sync) << c.what;
        } else {
            EXPECT_EQ(r, nullptr) << c.what;
        }
        KIVORaidInfoFree(r);
    }
    r = nullptr;
    EXPECT_EQ(KIVORaidInfoGet("/dev/sda1", &r), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_RAID_NOT_MD);
    EXPECT_EQ(KIVORaidInfoGet("/dev/md77", &r), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

TEST_F(Raid, EnumSkipsArraysThatAreGone)
{
    WriteFixtureArray(2, Requests(1, 2), InSync(2));
    WriteFixtureArray(3, "array=none\n", {});
    WriteFixtureArray(101, Requests(1, 2), InSync(2));
    WriteFile("/sys/block/md_d0/md/component_size", "0\n");
    PKVLIBSZLIST paths = KVLIBCSzListAlloc(128);
    ASSERT_EQ(KIVORaidPathEnum(&paths), 0);
    ASSERT_EQ(paths->nItem, 2);
    // Names are ordered as text, not by number, so md101 comes before md2.
    EXPECT_STREQ(KVLIBCSzListGet(paths, 0), "/dev/md101");
    EXPECT_STREQ(KVLIBCSzListGet(paths, 1), "/dev/md2");
    KVLIBCSzListFree(paths);

    PRAID_LIST list = nullptr;
    EXPECT_EQ(KIVORaidInfoEnum(&list), 2);
    int n = 0;
    for (PRAID_LIST l = list; l; l = l->pNext)
        ++n;
    EXPECT_EQ(n, 2);
    KIVORaidListFree(list);

    // One array that cannot be read for another reason ends the enumeration.
    WriteFixtureArray(4, Requests(4, 3), InSync(3));
    list = nullptr;
    // md2 and md101 can still be read, but the caller gets no partial list.
    EXPECT_EQ(KIVORaidInfoEnum(&list), -1);
    EXPECT_EQ(list, nullptr);
    RemoveAll("/sys/block/md_d0");
    EXPECT_EQ(KIVORaidInfoEnum(nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(RaidLists, PushOrdersAndCopies)
{
    PRAID_LIST list = nullptr;
    for (int i = 1; i <= 4; ++i) {
        PRAID_INFO r = KIVORaidInfoAlloc();
        r->mdNum = i;
        ASSERT_EQ(KIVORaidListPush(&list, r), 0);
    }
    std::vector<int> order;
    for (PRAID_LIST l = list; l; l = l->pNext)
        order.push_back(l->pInfo->mdNum);
    // A push keeps the head and inserts right behind it: 1, then 1 2, then 1 3 2, then 1 4 3 2.
    // Code that walks an array list must not take it for the order of pushing.
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 2}));
    EXPECT_EQ(KIVORaidListPush(&list, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    PRAID_INFO r = list->pInfo;
    r->pDisks = Members({RAID_DISK_IN_SYNC, RAID_DISK_FAILED, RAID_DISK_SPARE});  // sdc5, sdb5, sda5
    std::strcpy(r->szUUID, "0a1b:2c3d");
    // The copy has its own disk nodes and lists them in reverse, as happens when a forward walk
    // pushes each one to the front. r still belongs to list, so only copy is freed separately.
    PRAID_INFO copy = KIVORaidInfoDup(r);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->szUUID, "0a1b:2c3d");
    std::vector<std::string> paths;
    for (PRAID_DISK_LIST d = copy->pDisks; d; d = d->pNext)
        paths.push_back(d->szPath);
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}));
    EXPECT_NE(copy->pDisks, r->pDisks);
    KIVORaidInfoFree(copy);
    EXPECT_EQ(KIVORaidInfoDup(nullptr), nullptr);
    KIVORaidListFree(list);
    EXPECT_EQ(KIVORaidDiskCount(nullptr, 1), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(RaidLists, Search)
{
    UseModelPortMasks();
    PRAID_LIST list = nullptr;
    auto add = [&](const char* path, int level, int sync, std::vector<const char*> members) {
        PRAID_INFO r = KIVORaidInfoAlloc();
        std::strcpy(r->szPath, path);
        r->level = level;
        r->sync.state = sync;
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            PRAID_DISK_LIST d = KIVORaidDiskListAlloc();
            std::strcpy(d->szPath, *it);
            KIVORaidDiskListPush(&r->pDisks, d);
        }
        KIVORaidListPush(&list, r);
        return r;
    };
    // Since a push inserts behind the head, the list reads md2, md4, md3. The searches below
    // depend on that order when more than one array could fit.
    PRAID_INFO md2 = add("/dev/md2", RAID_LEVEL_5, RAID_SYNC_NONE, {"/dev/sda5", "/dev/sdb5"});
    PRAID_INFO md3 = add("/dev/md3", RAID_LEVEL_1, RAID_SYNC_PENDING, {"/dev/sdc3", "/dev/sdd3"});
    PRAID_INFO md4 = add("/dev/md4", RAID_LEVEL_0, RAID_SYNC_RUNNING, {"/dev/sdb6"});

    PRAID_INFO found = nullptr;
    RAID_SEARCH_CRITERIA c = {};
    c.szPath = "/dev/md3";
    c.pathKind = RAID_SEARCH_MD_PATH;
    EXPECT_EQ(KIVORaidListSearch(list, &c, &found), 1);
    EXPECT_EQ(found, md3);
    int sync0 = 0;
    c.pSyncState = &sync0;  // md3 resyncs: the md path keeps it out anyway
    c.szPath = "/dev/md4";
    found = nullptr;
    EXPECT_EQ(KIVORaidListSearch(list, &c, &found), 1);
    EXPECT_EQ(found, md4);
    c = {};
    // A whole disk matches its partitions. sdb has sdb5 in md2 and sdb6 in md4, and the first
    // array in the list wins.
    c.szPath = "/dev/sdb";
    c.pathKind = RAID_SEARCH_DISK_PATH;
    EXPECT_EQ(KIVORaidListSearch(list, &c, &found), 1);
    EXPECT_EQ(found, md2);
    c.szPath = "/dev/sde1";
    EXPECT_EQ(KIVORaidListSearch(list, &c, &found), 0);
    c = {};
    int part = 3;
    c.pPartNum = &part;
    EXPECT_EQ(KIVORaidListSearch(list, &c, &found), 1);
    EXPECT_EQ(found, md3);
    c = {};
    int sync1 = 1;
    c.pSyncState = &sync1;  // md4 resyncs but RAID 0 has nothing to resync
    // md4 stands before md3 in the list and would be returned if its RAID level were not
    // considered.
    EXPECT_EQ(KIVORaidListSearch(list, &c, &found), 1);
    EXPECT_EQ(found, md3);
    EXPECT_EQ(KIVORaidListSearch(list, nullptr, &found), -1);
    PRAID_DISK_LIST member = nullptr;
    // Members are compared by disk and not by partition, so sdb3 finds sdb5.
    EXPECT_EQ(KIVORaidDiskListSearch(md2->pDisks, "/dev/sdb3", &member), 1);
    EXPECT_STREQ(member->szPath, "/dev/sdb5");
    EXPECT_EQ(KIVORaidDiskListSearch(md2->pDisks, nullptr, &member), -1);
    KIVORaidListFree(list);
}

TEST_F(Raid, RebuildProgressSums)
{
    // md2 gives 100 of 400 and md3 gives 0 of 600, so the sums are 100 and 1000. md4 is not
    // syncing, and its 5 and 5 must stay out.
    WriteFixtureArray(2, Requests(1, 2, 0, "sync=1 100 400\n"), InSync(2));
    WriteFixtureArray(3, Requests(5, 3, 0, "sync=1 0 600\n"), InSync(3));
    WriteFixtureArray(4, Requests(5, 3, 0, "sync=0 5 5\n"), InSync(3));
    PKVLIBSZLIST paths = KVLIBCSzListAlloc(128);
    for (const char* p : {"/dev/md2", "/dev/md3", "/dev/md4"})
        KVLIBCSzListPush(&paths, p);
    unsigned long long done = 9, total = 9;
    ASSERT_EQ(KIVORaidRebuildProgressGet(paths, &done, &total), 0);
    EXPECT_EQ(done, 100u);
    EXPECT_EQ(total, 1000u);
    KVLIBCSzListPush(&paths, "/dev/md9");
    done = total = 9;
    EXPECT_EQ(KIVORaidRebuildProgressGet(paths, &done, &total), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_EQ(done, 9u);
    KVLIBCSzListFree(paths);
}

TEST(RaidSizes, MdpMajorAndComponentSize)
{
    {
        ProcFileBind none("/proc/devices", "Character devices:\n  9 mdp\n\nBlock devices:\n  9 md\n");
        ASSERT_TRUE(none.ok());
        EXPECT_EQ(KIVORaidMdpMajorGet(), -1);  // a character device of that name does not count
    }
    // A loop device gives /dev/md70 a real device number. The minor, not the 70 in the name,
    // selects the sysfs directory.
    MakeDiskImage("/tmp/md-disk.img", 4);
    LoopDisk loop("/tmp/md-disk.img", "/dev/md70");
    ASSERT_TRUE(loop.ok());
    struct stat st;
    ASSERT_EQ(::stat("/dev/md70", &st), 0);
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    int fd = ::open("/dev/md70", O_RDONLY);
    ASSERT_GE(fd, 0);
    // The sysfs value is in KiB and the result in sectors of 512 bytes, so 2048 gives 4096. This
    // part has to run before the mdp major is known: afterwards the same device number is taken
    // for an md_d array.
    WriteFile("/sys/block/md" + std::to_string(min) + "/md/component_size", "2048\n");
    EXPECT_EQ(KIVORaidComponentSizeGet(fd), 4096u);
    WriteFile("/sys/block/md" + std::to_string(min) + "/md/component_size", std::string(50, '7'));
    EXPECT_EQ(KIVORaidComponentSizeGet(fd), 0u);
    {
        ProcFileBind mdp("/proc/devices", "Character devices:\n  1 mem\n# \"Block devices:\" comment\nBlock devices:\n"
                                          "  9 md\n" + std::to_string(maj) + " 'mdp'\n");
        ASSERT_TRUE(mdp.ok());
        EXPECT_EQ(KIVORaidMdpMajorGet(), static_cast<int>(maj));
    }
    EXPECT_EQ(KIVORaidMdpMajorGet(), static_cast<int>(maj));  // remembered
    // Each partitionable array spans 64 minors, so minor 70 would belong to md_d1. With the major
    // now known as mdp, this directory is the one read: 100 KiB, or 200 sectors.
    WriteFile("/sys/block/md_d" + std::to_string(min / 64) + "/md/component_size", "100\n");
    EXPECT_EQ(KIVORaidComponentSizeGet(fd), 200u);
    ::close(fd);
    EXPECT_EQ(KIVORaidComponentSizeGet(-1), 0u);
    RemoveAll("/sys/block/md_d" + std::to_string(min / 64));
    RemoveAll("/sys/block/md" + std::to_string(min));
}

TEST_F(Raid, LargeVersion1ArraysTakeComponentSizeFromSysfs)
{
    // Regular files have device number 0: the sysfs entry is md0's.
    WriteFile("/sys/block/md0/md/component_size", "5000000\n");
    // A version 1 array takes the sysfs value, in KiB, when it reaches 4 GiB (0x100000000 bytes)
    // or when its size field is 0. The small one with a size of 4096 keeps that field, as does a
    // version 0 array even at 4 GiB.
    const struct {
        int major;
        unsigned long long bytes;
        int sizeField;
        unsigned long long component;
    } cases[] = {
        {1, 0x100000000ULL, 4096, 5000000ULL * 1024},
        {1, 1ULL << 20, 0, 5000000ULL * 1024},
        {1, 1ULL << 20, 4096, 4096ULL * 1024},
        {0, 0x100000000ULL, 4096, 4096ULL * 1024},
    };
    for (const auto& c : cases) {
        WriteFixtureArray(0,
                          "major_version=" + std::to_string(c.major) + "\nlevel=1\nsize=" + std::to_string(c.sizeField) +
                              "\nraid_disks=2\nbytes=" + std::to_string(c.bytes) + "\nsync=0 0 0\n",
                          InSync(2));
        WriteFile("/sys/block/md0/md/component_size", "5000000\n");
        PRAID_INFO r = nullptr;
        ASSERT_EQ(KIVORaidInfoGet("/dev/md0", &r), 1);
        EXPECT_EQ(r->ullComponentSize, c.component) << c.major << " " << c.bytes;
        KIVORaidInfoFree(r);
    }
}

// What mdadm -E prints for a version 1.2 member. The md path comes from the number after the colon
// in Name, so box:12 gives /dev/md12. Events 0.37 reads as 0, the part before the dot.
const char kListingV12[] =
    "/dev/sda5:\n"
    "          Magic : a92b4efc\n"
    "        Version : 1.2\n"
    "    Feature Map : 0x0\n"
    "     Array UUID : 5d3c7a2b:9f0e4d61:aa12bc34:0d9e8f71\n"
    "           Name : box:12  (local to host box)\n"
    "     Raid Level : raid5\n"
    "   Raid Devices : 4\n"
    "   Device Role : Active device 3\n"
    "         Events : 0.37\n";

TEST_F(Raid, SuperblockListing)
{
    CannedAnswer("mdadm", "-E /dev/sda5", kListingV12);
    RAID_SB_INFO sb = {};
    ASSERT_EQ(KIVORaidSuperblockGet("/dev/sda5", &sb), 1);
    EXPECT_EQ(sb.majorVersion, 1);
    EXPECT_EQ(sb.minorVersion, 2);
    EXPECT_STREQ(sb.szUUID, "5d3c7a2b:9f0e4d61:aa12bc34:0d9e8f71");
    EXPECT_STREQ(sb.szMdPath, "/dev/md12");
    EXPECT_EQ(sb.level, RAID_LEVEL_5);
    EXPECT_EQ(sb.raidDevices, 4);
    EXPECT_EQ(sb.deviceRole, 3);
    EXPECT_EQ(sb.events, 0);
    EXPECT_EQ(ReadFakeArgs("mdadm"), (std::vector<std::string>{"-E /dev/sda5"}));

    // One line at a time: what each gives, or -1.
    const struct {
        const char* line;
        int result;
        RAID_SB_INFO want;
    } lines[] = {
        {"           UUID : 1a2b3c4d:5e6f7a8b:9c0d1e2f:3a4b5c6d (local to host box)", 0,
         {0, 0, "1a2b3c4d:5e6f7a8b:9c0d1e2f:3a4b5c6d", "", 0, 0, 0, 0}},
        {"     Raid Level : raid4", 0, {0, 0, "", "", RAID_LEVEL_5, 0, 0, 0}},
        {"     Raid Level : raid10", 0, {0, 0, "", "", RAID_LEVEL_10, 0, 0, 0}},
        {"     Raid Level : linear", 0, {0, 0, "", "", RAID_LEVEL_LINEAR, 0, 0, 0}},
        {"Preferred Minor : 3", 0, {0, 0, "", "/dev/md3", 0, 0, 0, 0}},
        {"   Device Role : spare", 0, {0, 0, "", "", 0, 0, -1, 0}},
        {"         Events : 1234", 0, {0, 0, "", "", 0, 0, 0, 1234}},
        {"this     2       8       35        2      active sync   /dev/sdc3", 0, {0, 0, "", "", 0, 0, 2, 0}},
        {"   Device Role : Replacement device 2", -1, {}},
        {"        Version : 12", -1, {}},
        {"no colon here", 0, {}},
    };
    for (const auto& l : lines) {
        RAID_SB_INFO got = {};
        EXPECT_EQ(kivo::storage::raid::SuperblockLineParse(l.line, &got), l.result) << l.line;
        if (l.result != 0)
            continue;
        EXPECT_STREQ(got.szUUID, l.want.szUUID) << l.line;
        EXPECT_STREQ(got.szMdPath, l.want.szMdPath) << l.line;
        EXPECT_EQ(got.level, l.want.level) << l.line;
        EXPECT_EQ(got.deviceRole, l.want.deviceRole) << l.line;
        EXPECT_EQ(got.events, l.want.events) << l.line;
    }

    // No superblock: mdadm prints nothing on its standard output.
    CannedAnswer("mdadm", "-E /dev/sdb5", "", 1);
    RAID_SB_INFO empty = {};
    // mdadm exits with code 1 here, but empty output is the ordinary answer for a device without a
    // superblock, so the result is 0 and not -1.
    EXPECT_EQ(KIVORaidSuperblockGet("/dev/sdb5", &empty), 0);
    EXPECT_STREQ(empty.szUUID, "");
    CannedAnswer("mdadm", "-E /dev/sdc5", "        Version : 1\n");
    EXPECT_EQ(KIVORaidSuperblockGet("/dev/sdc5", &empty), -1);
    EXPECT_EQ(KIVORaidSuperblockGet(nullptr, &empty), -1);
}

// A device a caller names reaches mdadm by its place: one that would read
// as an option is refused before mdadm runs.
TEST_F(Raid, OptionLikeDevicesAreRefused)
{
    RAID_SB_INFO sb = {};
    for (const char* dev : {"-As", "--detail", "-"}) {
        EXPECT_EQ(KIVORaidStop(dev), -1) << dev;
        EXPECT_EQ(KIVORaidSuperblockGet(dev, &sb), -1) << dev;
    }
    // The -1 results alone could also come from mdadm failing; the empty record shows that it was
    // not run.
    EXPECT_TRUE(ReadFakeArgs("mdadm").empty());
}

TEST_F(Raid, UUIDFromTheFirstMember)
{
    WriteFixtureArray(2, Requests(1, 2), InSync(2));  // sdb5 is the first member
    CannedAnswer("mdadm", "-E /dev/sdb5", kListingV12);
    char uuid[64] = "x";
    EXPECT_EQ(KIVORaidUUIDGet("/dev/md2", uuid, sizeof uuid), 1);
    EXPECT_STREQ(uuid, "5d3c7a2b:9f0e4d61:aa12bc34:0d9e8f71");
    // Room for 8 characters and the terminator. A UUID that does not fit is cut, and the call
    // still returns 1.
    char cut[9];
    EXPECT_EQ(KIVORaidUUIDGet("/dev/md2", cut, sizeof cut), 1);
    EXPECT_STREQ(cut, "5d3c7a2b");
    WriteFixtureArray(3, "array=none\n", {});
    // An array that does not run gives 0, while a running one without members is an error, since
    // there is no device to read the UUID from.
    EXPECT_EQ(KIVORaidUUIDGet("/dev/md3", uuid, sizeof uuid), 0);
    WriteFixtureArray(4, Requests(1, 2), {});
    EXPECT_EQ(KIVORaidUUIDGet("/dev/md4", uuid, sizeof uuid), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_RAID_NO_MEMBERS);
    WriteFixtureArray(5, Requests(1, 2), InSync(2));  // sdb5 again, but mdadm answers nothing
    RemoveAll("/tmp/fake.mdadm.d");
    EXPECT_EQ(KIVORaidUUIDGet("/dev/md5", uuid, sizeof uuid), -1);
    EXPECT_EQ(KIVORaidUUIDGet("/dev/md2", uuid, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(Raid, RemoveStopsThenWipesTheMembersOfItsUUID)
{
    WriteFixtureArray(2, Requests(1, 2), InSync(2));
    // The same listing with the first four UUID digits changed, which makes sdc5 a member of
    // another array.
    const std::string other = std::string(kListingV12).replace(std::string(kListingV12).find("5d3c"), 4, "ffff");
    CannedAnswer("mdadm", "-E /dev/sdb5", kListingV12);
    CannedAnswer("mdadm", "-E /dev/sda5", kListingV12);
    CannedAnswer("mdadm", "-E /dev/sdc5", other);
    CannedAnswer("grep", "sd /proc/partitions",
                 "   8        5    1048576 sda5\n   8       21    1048576 sdb5\n   8       37    1048576 sdc5\n"
                 "   8       48    1048576 sdd");
    // Holds only a path. The removal has to find the UUID itself, and it takes the candidates for
    // wiping from the partition listing, not from a member list in rec.
    RAID_INFO rec = {};
    std::strcpy(rec.szPath, "/dev/md2");

    // Order matters: a failed stop leaves the array running, so no superblock may be touched. When
    // wiping sda5 fails, sdb5 is not tried; wiped is true in that row because the attempt was
    // made.
    const struct {
        const char* what;
        int stopRc, zeroRc;
        int result;
        bool wiped;
    } cases[] = {
        {"stop and wipe", 0, 0, 0, true},
        {"stop fails: nothing wiped", 1, 0, -1, false},
        {"a wipe fails", 0, 1, -1, true},
    };
    for (const auto& c : cases) {
        RemoveAll("/tmp/fake.mdadm.args");
        CannedAnswer("mdadm", "-S /dev/md2", "", c.stopRc);
        CannedAnswer("mdadm", "--zero-superblock /dev/sda5", "", c.zeroRc);
        EXPECT_EQ(KIVORaidRemove(&rec), c.result) << c.what;
        std::vector<std::string> zeroed;
        for (const auto& a : ReadFakeArgs("mdadm"))
            if (a.rfind("--zero-superblock", 0) == 0)
                zeroed.push_back(a);
        if (!c.wiped)
            EXPECT_TRUE(zeroed.empty()) << c.what;
        else if (c.zeroRc == 0)
            // The other array's member and the line without a line end stay.
            EXPECT_EQ(zeroed, (std::vector<std::string>{"--zero-superblock /dev/sda5", "--zero-superblock /dev/sdb5"}))
                << c.what;
        else
            EXPECT_EQ(zeroed, (std::vector<std::string>{"--zero-superblock /dev/sda5"})) << c.what;
    }
    EXPECT_EQ(KIVORaidRemove(nullptr), -1);
}

}  // namespace
