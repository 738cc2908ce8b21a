// Real md arrays of every level on the VM's four disks: what the library
// reads of them, degraded and rebuilding, and their removal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_raid.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// Folds stderr into the output, so a failure shows the tool's own message. ASSERT_EQ returns from
// this helper alone: the test is marked failed, but its caller carries on with the next line.
void Must(const std::string& cmd)
{
    std::string out;
    const int rc = kivo::test::Run(cmd + " 2>&1", &out);
    ASSERT_EQ(rc, 0) << cmd << "\n" << out;
}

// Ignores the exit status and drops stderr, so a command that fails without printing gives an
// empty string. Trailing newlines and spaces are cut so that a one-line answer compares equal to a
// plain value.
std::string Out(const std::string& cmd)
{
    std::string out;
    kivo::test::Run(cmd + " 2>/dev/null", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The tests share one set of arrays and depend on running in the order written: the first creates
// them, the second fails and rebuilds members, the third removes one and counts the rest. Run
// alone, the later two find no arrays.
class RaidVm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::mkdir("/run", 0755);
        ::mkdir("/run/mdadm", 0755);
        UseModelPortMasks();
        // 64 MiB disks: three primaries, then eight MiB logical partitions 5 to 9.
        for (const char* d : {"sda", "sdb", "sdc", "sdd"})
            kivo::test::Run(std::string("printf 'label: dos\\n,4M\\n,4M\\n,8M\\n,,E\\n,8M\\n,8M\\n,8M\\n,8M\\n,8M\\n' | sfdisk -q /dev/") +
                d + " >/dev/null 2>&1");
        // These md limits are in KiB per second for each device.
        kivo::test::Run("echo 1000 > /proc/sys/dev/raid/speed_limit_min; echo 200000 > /proc/sys/dev/raid/speed_limit_max");
    }
    // The default --assume-clean skips the initial resync, so a new array can be expected to be
    // normal and idle at once. --run keeps mdadm from stopping to ask for confirmation.
    static void Create(const std::string& md, const std::string& level, const std::string& members, int n,
                       const std::string& extra = "--assume-clean")
    {
        Must("mdadm --create " + md + " --run --metadata=1.2 --level=" + level + " --raid-devices=" + std::to_string(n) +
             " " + extra + " " + members);
    }
    // A failed read is recorded but still returned, so callers check for null before using the
    // result, then release it with KIVORaidInfoFree.
    static PRAID_INFO Info(const std::string& md)
    {
        PRAID_INFO r = nullptr;
        EXPECT_EQ(KIVORaidInfoGet(md.c_str(), &r), 1) << md << " " << std::hex << KVLIBCErrGet();
        return r;
    }
};

TEST_F(RaidVm, EveryLevel)
{
    ASSERT_TRUE(FileExists("/dev/sdd9")) << Out("cat /proc/partitions");
    // No partition appears twice, so the arrays can all exist together. The last column says
    // whether a per-member size is expected; RAID 0 and linear report zero there.
    const struct {
        const char* md;
        const char* level;
        const char* members;
        int n;
        int bit;
        bool component;
    } arrays[] = {
        {"/dev/md2", "0", "/dev/sda3 /dev/sdb3", 2, RAID_LEVEL_0, false},
        {"/dev/md3", "1", "/dev/sdc3 /dev/sdd3", 2, RAID_LEVEL_1, true},
        {"/dev/md4", "5", "/dev/sda5 /dev/sdb5 /dev/sdc5 /dev/sdd5", 4, RAID_LEVEL_5, true},
        {"/dev/md5", "6", "/dev/sda6 /dev/sdb6 /dev/sdc6 /dev/sdd6", 4, RAID_LEVEL_6, true},
        {"/dev/md6", "10", "/dev/sda7 /dev/sdb7 /dev/sdc7 /dev/sdd7", 4, RAID_LEVEL_10, true},
        {"/dev/md7", "linear", "/dev/sda8 /dev/sdb8", 2, RAID_LEVEL_LINEAR, false},
        {"/dev/md101", "1", "/dev/sdc8 /dev/sdd8", 2, RAID_LEVEL_1, true},
    };
    for (const auto& a : arrays)
        Create(a.md, a.level, a.members, a.n, std::strcmp(a.level, "linear") == 0 ? "" : "--assume-clean");
    for (const auto& a : arrays) {
        PRAID_INFO r = Info(a.md);
        ASSERT_NE(r, nullptr) << a.md;
        EXPECT_EQ(r->level, a.bit) << a.md;
        EXPECT_EQ(r->status, RAID_STATUS_NORMAL) << a.md;
        EXPECT_EQ(r->majorVersion, 1) << a.md;
        EXPECT_EQ(r->minorVersion, 2) << a.md;
        EXPECT_EQ(r->raidDisks, a.n) << a.md;
        EXPECT_EQ(r->activeDisks, a.n) << a.md;
        EXPECT_EQ(r->sync.state, RAID_SYNC_NONE) << a.md;
        EXPECT_GT(r->ullSize, 0u) << a.md;
        EXPECT_EQ(r->ullComponentSize > 0, a.component) << a.md;
        EXPECT_EQ(KIVORaidDiskCount(r->pDisks, RAID_DISK_IN_SYNC), a.n) << a.md;
        // The size is in bytes, checked against what the kernel gives for the device.
        EXPECT_EQ(std::to_string(r->ullSize), Out(std::string("blockdev --getsize64 ") + a.md)) << a.md;
        char uuid[64] = "";
        EXPECT_EQ(KIVORaidUUIDGet(a.md, uuid, sizeof uuid), 1) << a.md;
        EXPECT_EQ(uuid, Out(std::string("mdadm --detail ") + a.md + " | sed -n 's/ *UUID : //p'")) << a.md;
        KIVORaidInfoFree(r);
    }
    PRAID_LIST list = nullptr;
    EXPECT_EQ(KIVORaidInfoEnum(&list), 7);
    KIVORaidListFree(list);
}

TEST_F(RaidVm, DegradedAndRebuilding)
{
    // RAID 5: a failed member makes it degraded; re-added it rebuilds.
    Must("mdadm /dev/md4 --fail /dev/sdd5");
    PRAID_INFO r = Info("/dev/md4");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, RAID_STATUS_DEGRADED);
    PRAID_DISK_LIST failed = nullptr;
    // The search names the whole disk, although the member is its partition sdd5. The entry found
    // is read before the array's info is freed.
    ASSERT_EQ(KIVORaidDiskListSearch(r->pDisks, "/dev/sdd", &failed), 1);
    EXPECT_EQ(failed->status, RAID_DISK_FAILED);
    KIVORaidInfoFree(r);

    // Slowed before the member is added, so the rebuild is still running when it is read: 8 MiB at
    // 1000 KiB per second takes about eight seconds.
    Must("echo 1000 > /proc/sys/dev/raid/speed_limit_max");
    Must("mdadm /dev/md4 --remove /dev/sdd5");
    Must("mdadm /dev/md4 --add /dev/sdd5");
    // A spare until the recovery takes it into its slot.
    for (int i = 0; i < 100 && Out("cat /sys/block/md4/md/dev-sdd5/slot") == "none"; ++i)
        ::usleep(100 * 1000);
    // The wait above ends after about ten seconds (100 times 100 ms) without failing by itself; a
    // member still spare then shows up in the checks below.
    r = Info("/dev/md4");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(KIVORaidDiskListSearch(r->pDisks, "/dev/sdd", &failed), 1);
    EXPECT_EQ(failed->status, RAID_DISK_REBUILDING) << Out("cat /sys/block/md4/md/dev-sdd5/state");
    // Slots count from 0, and sdd5 was the fourth member given at creation.
    EXPECT_EQ(failed->slot, 3);
    EXPECT_EQ(r->status, RAID_STATUS_DEGRADED);
    EXPECT_NE(r->sync.state, RAID_SYNC_NONE) << Out("cat /sys/block/md4/md/sync_action");
    EXPECT_GT(r->sync.ullTotal, 0u);
    KIVORaidInfoFree(r);
    PKVLIBSZLIST paths = KVLIBCSzListAlloc(128);
    // Only md4 is rebuilding; md2 is a RAID 0 with nothing to sync, so the total above zero has to
    // come from md4.
    KVLIBCSzListPush(&paths, "/dev/md4");
    KVLIBCSzListPush(&paths, "/dev/md2");
    unsigned long long done = 0, total = 0;
    EXPECT_EQ(KIVORaidRebuildProgressGet(paths, &done, &total), 0);
    EXPECT_GT(total, 0u);
    EXPECT_LE(done, total);
    KVLIBCSzListFree(paths);
    Must("echo 200000 > /proc/sys/dev/raid/speed_limit_max");
    // Not Must, because mdadm --wait exits non-zero when there is nothing left to wait for, and at
    // the raised speed the rebuild may already be over.
    kivo::test::Run("mdadm --wait /dev/md4");

    // RAID 6 keeps running on two failed members; RAID 1 on one; RAID 10
    // tells from the driver.
    Must("mdadm /dev/md5 --fail /dev/sda6 --fail /dev/sdb6");
    Must("mdadm /dev/md3 --fail /dev/sdd3");
    Must("mdadm /dev/md6 --fail /dev/sda7");
    for (const char* md : {"/dev/md5", "/dev/md3", "/dev/md6"}) {
        r = Info(md);
        ASSERT_NE(r, nullptr) << md;
        EXPECT_EQ(r->status, RAID_STATUS_DEGRADED) << md;
        KIVORaidInfoFree(r);
    }
    Must("mdadm /dev/md3 --remove /dev/sdd3");
    // Whichever form mdadm accepts, the member comes back and is rebuilt, which the wait below
    // lets finish before the status is read.
    Must("mdadm /dev/md3 --add-spare /dev/sdd3 2>/dev/null || mdadm /dev/md3 --add /dev/sdd3");
    kivo::test::Run("mdadm --wait /dev/md3");
    r = Info("/dev/md3");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, RAID_STATUS_NORMAL);
    KIVORaidInfoFree(r);
}

TEST_F(RaidVm, StopAndWipe)
{
    PRAID_INFO r = Info("/dev/md7");
    ASSERT_NE(r, nullptr);
    // Removal works from the info read while the array still ran; the info remains the caller's to
    // free afterwards.
    ASSERT_EQ(KIVORaidRemove(r), 0);
    KIVORaidInfoFree(r);
    EXPECT_NE(KIVORaidIsDetected("/dev/md7"), 1);
    RAID_SB_INFO sb = {};
    EXPECT_EQ(KIVORaidSuperblockGet("/dev/sda8", &sb), 0);
    EXPECT_EQ(KIVORaidSuperblockGet("/dev/sdb8", &sb), 0);
    // The other arrays' members keep theirs.
    EXPECT_EQ(KIVORaidSuperblockGet("/dev/sdc8", &sb), 1);
    EXPECT_STREQ(sb.szMdPath, "/dev/md101");
    PRAID_LIST list = nullptr;
    // Seven arrays less md7. The degraded md5 and md6 still count.
    EXPECT_EQ(KIVORaidInfoEnum(&list), 6);
    KIVORaidListFree(list);
    EXPECT_EQ(KIVORaidStop("/dev/md99"), -1);
}

}  // namespace
