// Deleting whole spaces: layers first, then the group or pool volume, the
// arrays and their super blocks, then the mapping file written again. The
// arrays are fixtures, mdadm and the LVM tools recording fakes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_pool_meta.h"
#include "kivo_space.h"
#include "kivo_space_block.h"
#include "kvlib_error.h"
#include "storage_fixture.h"
#include "tests/fakes/get_key_value.h"

using namespace kivo::test;

namespace {

constexpr const char* kDeleteTable = "/tmp/vspace_layer.status";
constexpr const char* kMap = "/tmp/space/space_mapping.xml";
// The file the fake pvs answers from: its name is the tool, then the arguments with underscores
// for spaces. The fake pvremove edits the same file. If the code under test asks pvs with other
// arguments, this name has to change with it.
const std::string kPvs = "/tmp/fake.pvs.d/--noheading_-o_pv_name,vg_name,vg_uuid,pv_count_--separator_|.out";

std::string Requests()
{
    return "major_version=1\nminor_version=2\nlevel=1\nsize=1024\nraid_disks=2\nbytes=3145728\nsync=0 0 0\n";
}

// Compares whole lines, so "-S /dev/md3" is not found in a call that carries further arguments or
// names /dev/md30.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Builds the same machine for each test and replaces the system tools with fakes. Tests then check
// three traces: the recorded tool arguments, the files under /tmp, and the bytes of the super
// blocks on the loop disks.
class SpaceDelete : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallGetKeyValueAnswer("yes");
        for (const char* t : {"/sbin/vgs", "/sbin/pvs", "/usr/sbin/lvs", "/sbin/lvm", "/sbin/lvremove",
                              "/sbin/vgremove", "/bin/umount"})
            InstallCannedTool(t);
        InstallRecordingDmsetup();
        // mdadm: a stopped array's fixture goes; members answer their uuid.
        RemoveAll("/tmp/fake.mdadm.args");
        // Stopping strips /dev/ from the name, so -S /dev/md3 removes both /dev/md3 and
        // /sys/block/md3 and the array no longer looks live. For -E the last digit of the member
        // picks the uuid: sda5 and sdb5 answer uu2, the partitions ending in 3 uu3, those ending
        // in 6 uu9. This must agree with the members and uuids set up in Machine(). Other devices,
        // such as sda7, get no uuid.
        InstallFake("/usr/sbin/mdadm", R"SH(echo "$*" >> /tmp/fake.mdadm.args
case "$1" in
-S) rm -rf "$2" "/sys/block/${2#/dev/}" ;;
-E) case "$2" in *5) echo "     Array UUID : uu2" ;; *3) echo "     Array UUID : uu3" ;; *6) echo "     Array UUID : uu9" ;; esac ;;
esac
exit 0)SH");
        // pvremove takes its PV out of the listing, as the real one does.
        RemoveAll("/tmp/fake.pvremove.args");
        // The third argument is the device, as in "-ff -y /dev/sda7". The pattern takes in the two
        // leading spaces and the separator, so removing /dev/sda7 would leave a line for
        // /dev/sda70 alone. The file name holds a "|" and is therefore quoted in the script.
        InstallFake("/usr/sbin/pvremove", "echo \"$*\" >> /tmp/fake.pvremove.args\n"
                                          "f='" + kPvs + "'\n"
                                          "grep -v \"^  $3|\" \"$f\" > \"$f.new\"; mv \"$f.new\" \"$f\"");
        UseModelPortMasks();
        // The paths are fixed, so leftovers of an earlier test have to go before Machine() lays
        // out the new state. Run after it, these lines would remove the arrays and the map just
        // made.
        RemoveFixtureArrays();
        RemoveAll("/tmp/space");
        RemoveAll("/etc/space");
        RemoveAll("/dev/vg1");
        RemoveAll(kDeleteTable);
        Machine();
    }

    // The pool vg1 on md2 with volume_1, the volume /volume2 on md3 and an
    // SSD cache on md9, all on sda and sdb; a USB disk sdq with its own
    // group vg9 and a left-over PV on sda.
    void Machine()
    {
        for (const char* d : {"sda", "sdb"}) {
            MakeDiskImage(std::string("/tmp/") + d + ".img", 1);
            disks_.push_back(std::make_unique<LoopDisk>(std::string("/tmp/") + d + ".img", std::string("/dev/") + d));
            ASSERT_TRUE(disks_.back()->ok());
            // Fills the super block with X, so an erased block (zeros) and an untouched one can be
            // told apart later.
            Put(std::string("/dev/") + d, std::string(KIVO_BLOCK_FIXED_SIZE, 'X'));
        }
        WriteFixtureArray(2, Requests(), {{"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}});
        WriteFixtureArray(3, Requests(), {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}});
        WriteFixtureArray(9, Requests(), {{"sda6", "in_sync", "0"}, {"sdb6", "in_sync", "1"}});
        // The group is 15 extents of 4194304 bytes with one of them free, the same figures the map
        // below gives for vg1. volume_1 takes 5 extents and the reserved area one.
        CannedAnswer("vgs", "--noheading -o vg_name,vg_uuid,vg_size,vg_free,vg_extent_size --separator | --unit b",
                     "  vg1|VgU1|62914560B|4194304B|4194304B\n");
        CannedAnswer("vgs", "--noheading -o pv_name /dev/vg1", "  /dev/md2  \n");
        CannedAnswer("vgs", "--noheading /dev/vg1 -o lv_name,lv_uuid,lv_size --units b --nosuffix --separator |",
                     "  volume_1|L1|20971520\n  kivo_vg_reserved_area|L3|4194304\n");
        CannedAnswer("lvs", "--noheading -o lv_uuid /dev/vg1/volume_1", "  L1  \n");
        // Three kinds of PV: md2 belongs to the pool, sda7 is the left-over on a disk the arrays
        // use, and sdq1 is on a disk none of them uses.
        WriteFile(kPvs, "  /dev/md2|vg1|VgU1|1\n  /dev/sda7|vg7|VgU7|1\n  /dev/sdq1|vg9|VgU9|1\n");
        // A pool-meta area with one entry, volume_1 with the value Media: 64 bytes of magic, two
        // 4-byte numbers, then a key and a value of 1024 bytes each, 2120 bytes in all.
        // VolumeInsideAPool reads the entry back.
        const std::string area = FixedField(POOL_META_MAGIC, 64) + Be32(1) + Be32(1) + FixedField("volume_1", 1024) +
                                 FixedField("Media", 1024);
        WriteFile("/dev/vg1/kivo_vg_reserved_area", area);
        WriteFile("/dev/vg1/volume_1", "");
        WriteFile(kMap, R"(<?xml version="1.0"?>
<spaces>
<space path="/dev/vg1" reference="@storage_pool"><device><lvm path="/dev/vg1" uuid="VgU1" designed_pv_counts="1" status="normal" total_size="62914560" free_size="4194304" pe_size="4194304">
  <raids><raid path="/dev/md2" level="raid1" uuid="uu2"/></raids></lvm></device>
  <reference><volumes><volume path="/volume1" dev_path="/dev/vg1/volume_1"/></volumes></reference></space>
<space path="/dev/md3" reference="/volume2"><device><raid path="/dev/md3" level="raid1" uuid="uu3"/></device></space>
<space path="/dev/md9" reference="@ssd_cache:/dev/md3"><device><raid path="/dev/md9" level="raid1" uuid="uu9"/></device></space>
</spaces>
)");
    }

    // Opens without O_CREAT, so a missing device fails the test instead of leaving a plain file
    // under /dev.
    static void Put(const std::string& dev, const std::string& bytes)
    {
        const int fd = ::open(dev.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), KIVO_BLOCK_OFFSET), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    // Reads back what Put() wrote. When the open fails the result is all question marks, and a
    // short read gives "<short>"; neither equals the zeros or the X pattern, so a failed read
    // cannot pass for an erased or a kept block.
    static std::string Block(const std::string& dev)
    {
        std::string b(KIVO_BLOCK_FIXED_SIZE, '?');
        const int fd = ::open(dev.c_str(), O_RDONLY);
        if (fd >= 0) {
            if (::pread(fd, b.data(), b.size(), KIVO_BLOCK_OFFSET) != static_cast<ssize_t>(b.size()))
                b = "<short>";
            ::close(fd);
        }
        return b;
    }
    // Adds one layer line to the table and gives the fake dmsetup a matching device. Layer("uu3",
    // "/dev/md3", 2) appends
    // uu3="SPACE:/dev/md3,SNAPSHOT_ORG:/dev/mapper/vol2-origin,REFERENCE:/volume2". The key is the
    // uuid of the array or of the logical volume, not its path.
    static void Layer(const std::string& uuid, const std::string& space, int vol)
    {
        const std::string name = "vol" + std::to_string(vol) + "-origin";
        WriteFile(kDeleteTable, ReadFile(kDeleteTable) + uuid + "=\"SPACE:" + space + ",SNAPSHOT_ORG:/dev/mapper/" + name +
                              ",REFERENCE:/volume" + std::to_string(vol) + "\"\n");
        WriteFile("/tmp/fake.dmsetup.d/tables/" + name, "0 8 snapshot-origin " + space + "\n");
    }

    std::vector<std::unique_ptr<LoopDisk>> disks_;
};

// A path that is in neither the map nor the arrays counts as already deleted and returns 0; only
// the null path is an error.
TEST_F(SpaceDelete, UnknownPathRunsNothing)
{
    EXPECT_EQ(KIVOSpaceDelete("/dev/md7"), 0);
    // Other mdadm calls are allowed here, since looking for the space may examine devices; just
    // the stop is ruled out.
    EXPECT_TRUE(ReadFakeArgs("mdadm").empty() || !Has(ReadFakeArgs("mdadm"), "-S /dev/md7"));
    for (const char* tool : {"lvremove", "vgremove", "pvremove", "dmsetup"})
        EXPECT_TRUE(ReadFakeArgs(tool).empty()) << tool;
    EXPECT_EQ(KIVOSpaceDelete(nullptr), -1);
}

TEST_F(SpaceDelete, VolumeOnItsOwnArray)
{
    Layer("uu3", "/dev/md3", 2);
    Layer("L1", "/dev/vg1/volume_1", 1);
    // A pool whose array shows no members keeps its space from the old map,
    // so the map written again counts one space.
    WriteFixtureArray(2, Requests(), {});
    ClearSyslog();
    ASSERT_EQ(KIVOSpaceDelete("/dev/md3"), 0);
    EXPECT_FALSE(SyslogContains("failed to re-dump files of space"));
    EXPECT_NE(ReadFile(kMap).find("<space path=\"/dev/vg1\""), std::string::npos) << ReadFile(kMap);
    // Its layer went first; the other space's stays.
    EXPECT_EQ(ReadFakeArgs("dmsetup"), std::vector<std::string>{"remove vol2-origin"});
    EXPECT_EQ(ReadFile(kDeleteTable), "L1=\"SPACE:/dev/vg1/volume_1,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n");
    EXPECT_TRUE(Has(ReadFakeArgs("mdadm"), "-S /dev/md3"));
    EXPECT_FALSE(Has(ReadFakeArgs("mdadm"), "-S /dev/md2"));
    // Left-over PVs on its own disks only: the USB disk keeps its group.
    EXPECT_EQ(ReadFakeArgs("pvremove"), std::vector<std::string>{"-ff -y /dev/sda7"});
    for (const auto& a : ReadFakeArgs("vgremove"))
        EXPECT_EQ(a.find("vg9"), std::string::npos) << a;
    // Both disks lose their block although md2 also has members on them.
    EXPECT_EQ(Block("/dev/sda"), std::string(KIVO_BLOCK_FIXED_SIZE, '\0'));
    EXPECT_EQ(Block("/dev/sdb"), std::string(KIVO_BLOCK_FIXED_SIZE, '\0'));
    // The map is written again from what is live: md3 is gone from it.
    const std::string map = ReadFile(kMap);
    // With its closing quote the pattern matches the path of md3 and also the cache's reference
    // "@ssd_cache:/dev/md3", so neither may be left in the map.
    EXPECT_EQ(map.find("/dev/md3\""), std::string::npos) << map;
    // A missing or empty map would pass the check above, so this one shows that a map was really
    // written.
    EXPECT_NE(map.find("<spaces>"), std::string::npos) << map;
}

// The layer is filed under L1, the uuid of the volume, while the path given is that of the group.
// The deletion has to go through the pool's volumes to find it.
TEST_F(SpaceDelete, PoolWithTheLayersOfItsVolumes)
{
    Layer("L1", "/dev/vg1/volume_1", 1);
    ASSERT_EQ(KIVOSpaceDelete("/dev/vg1"), 0);
    EXPECT_EQ(ReadFakeArgs("dmsetup"), std::vector<std::string>{"remove vol1-origin"});
    EXPECT_EQ(ReadFile(kDeleteTable), "");
    EXPECT_FALSE(ReadFakeArgs("vgremove").empty());
    EXPECT_NE(ReadFakeArgs("vgremove")[0].find("/dev/vg1"), std::string::npos);
    EXPECT_TRUE(Has(ReadFakeArgs("mdadm"), "-S /dev/md2"));
    EXPECT_FALSE(Has(ReadFakeArgs("mdadm"), "-S /dev/md3"));
    EXPECT_EQ(Block("/dev/sda"), std::string(KIVO_BLOCK_FIXED_SIZE, '\0'));
}

TEST_F(SpaceDelete, VolumeInsideAPool)
{
    // Reads the entry afresh on each call. The value is copied into a string before the hash is
    // freed, as the pointer belongs to the hash.
    const auto key = [] {
        PKVLIBSZHASH h = KVLIBCSzHashAlloc(1024);
        KIVOSpacePoolMetaEnum("/dev/vg1", &h);
        const char* v = KVLIBCSzHashGetValue(h, "volume_1");
        const std::string value = v ? v : "<none>";
        KVLIBCSzHashFree(h);
        return value;
    };
    // Shows the entry is there to begin with; without this, finding none afterwards would prove
    // nothing.
    ASSERT_EQ(key(), "Media");
    ASSERT_EQ(KIVOSpaceDelete("/dev/vg1/volume_1"), 0);
    EXPECT_FALSE(ReadFakeArgs("lvremove").empty());
    EXPECT_NE(ReadFakeArgs("lvremove")[0].find("/dev/vg1/volume_1"), std::string::npos);
    // Its pool-meta key went; the arrays, the group and the super blocks stay.
    EXPECT_EQ(key(), "<none>");
    EXPECT_TRUE(ReadFakeArgs("vgremove").empty());
    EXPECT_TRUE(ReadFakeArgs("pvremove").empty());
    EXPECT_FALSE(Has(ReadFakeArgs("mdadm"), "-S /dev/md2"));
    EXPECT_EQ(Block("/dev/sda"), std::string(KIVO_BLOCK_FIXED_SIZE, 'X'));
}

TEST_F(SpaceDelete, SsdCacheWithoutLayersAndAFailedRewrite)
{
    // Plants a layer line under the cache's own uuid, to show that this way of deleting passes
    // over it.
    Layer("uu9", "/dev/md9", 9);
    // A world-writable /etc/space is refused: the map cannot be written.
    ::mkdir("/etc/space", 0777);
    ::chmod("/etc/space", 0777);
    ClearSyslog();
    // The deletion still returns 0: a map that cannot be written is logged and does not undo or
    // fail the work on the array.
    ASSERT_EQ(KIVOSpaceSSDCacheDelete("/dev/md9"), 0);
    EXPECT_TRUE(SyslogContains("failed to re-dump files of space"));
    EXPECT_TRUE(ReadFakeArgs("dmsetup").empty()) << "an SSD cache carries no layer to take down";
    EXPECT_NE(ReadFile(kDeleteTable).find("uu9="), std::string::npos);
    EXPECT_TRUE(Has(ReadFakeArgs("mdadm"), "-S /dev/md9"));
    RemoveAll("/etc/space");
}

TEST_F(SpaceDelete, AFailedStepStopsTheDeletion)
{
    Layer("uu3", "/dev/md3", 2);
    // The mere presence of this file makes the fake's remove command fail.
    WriteFile("/tmp/fake.dmsetup.d/fail.remove", "");
    ClearSyslog();
    EXPECT_EQ(KIVOSpaceDelete("/dev/md3"), -1);
    EXPECT_TRUE(SyslogContains("failed to delete virtual space on /dev/md3."));
    EXPECT_FALSE(Has(ReadFakeArgs("mdadm"), "-S /dev/md3")) << "the array stays under a layer that stayed";
    RemoveAll("/tmp/fake.dmsetup.d/fail.remove");
}

}  // namespace
