/*
 * Checks how the block describing a space is read from, written to and erased from disks. One test
 * builds records byte by byte with Layout, puts them on two loop-backed disks at KIVO_BLOCK_OFFSET
 * and has the library decode versions 1 to 4 along with malformed input. The other lets the
 * library write, then reads back through the library and as raw bytes. A KIVO_BLOCK is reused
 * across reads, so leftovers from an earlier read would show up in later comparisons.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_space_block.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// A record as a writing processor lays it out.
class Layout {
public:
    // Byte order affects Int alone; Text and Raw lay down the same bytes either way.
    explicit Layout(bool bigEndian = true) : be_(bigEndian) {}
    // Fills exactly cb bytes, cutting longer text and padding shorter text with zeros. Text of cb
    // bytes or more therefore ends without a zero. Calls append, so they must follow the field
    // order of the record.
    Layout& Text(const std::string& s, size_t cb)
    {
        std::string f = s.substr(0, cb);
        f.resize(cb, '\0');
        bytes_ += f;
        return *this;
    }
    // Adds no padding, so the caller answers for the width. This suits fields that are meant to be
    // full to the last byte.
    Layout& Raw(const std::string& s)
    {
        bytes_ += s;
        return *this;
    }
    Layout& Int(uint32_t v)
    {
        // The cast keeps the low byte of each shift. For 4, big-endian shifts of 24, 16, 8 and 0
        // give 00 00 00 04; little-endian runs the other way and gives 04 00 00 00.
        for (int i = 0; i < 4; ++i)
            bytes_ += static_cast<char>(be_ ? v >> (24 - 8 * i) : v >> (8 * i));
        return *this;
    }
    // The reference lasts as long as the Layout, so a chained temporary has to be used or copied
    // within the same expression.
    const std::string& bytes() const { return bytes_; }

private:
    bool be_;
    std::string bytes_;
};

Layout Header(int version, bool be = true)
{
    Layout l(be);
    l.Text(KIVO_BLOCK_MAGIC, 64).Int(version);
    return l;
}

// Frees the block even when a failed ASSERT leaves the test early.
struct BlockDeleter {
    void operator()(KIVO_BLOCK* b) const { KIVOSpaceBlockFree(b); }
};
using Block = std::unique_ptr<KIVO_BLOCK, BlockDeleter>;

// Copies the entries, so they can be compared with a plain vector and do not depend on the block's
// next read.
std::vector<std::string> Uuids(const KIVO_BLOCK& b)
{
    std::vector<std::string> out;
    for (int i = 0; i < b.pRaidUUIDList->nItem; ++i)
        out.push_back(KVLIBCSzListGet(b.pRaidUUIDList, i));
    return out;
}

class SpaceBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseModelPortMasks();
        RemoveAll("/sys/block");
        for (const char* d : {"sda", "sdb"}) {
            MakeDiskImage(std::string("/tmp/") + d + ".img", 1);
            // The fixture keeps the LoopDisk objects, so both live until it is destroyed after the
            // test.
            disks_.push_back(std::make_unique<LoopDisk>(std::string("/tmp/") + d + ".img", std::string("/dev/") + d));
            ASSERT_TRUE(disks_.back()->ok());
        }
    }
    // Overwrites just the given bytes and leaves what follows them on the disk. A failed ASSERT
    // here ends this helper, not the calling test.
    static void Put(const std::string& dev, const std::string& bytes)
    {
        const int fd = ::open(dev.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), KIVO_BLOCK_OFFSET), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    static std::string At(const std::string& dev, size_t n)
    {
        // The filler is not zero, so bytes that were not read cannot pass for erased ones.
        std::string out(n, '\x7f');
        const int fd = ::open(dev.c_str(), O_RDONLY);
        EXPECT_EQ(::pread(fd, out.data(), n, KIVO_BLOCK_OFFSET), static_cast<ssize_t>(n));
        ::close(fd);
        return out;
    }
    std::vector<std::unique_ptr<LoopDisk>> disks_;
};

TEST_F(SpaceBlock, ReadsEveryLayout)
{
    Block b(KIVOSpaceBlockAlloc());
    ASSERT_TRUE(b);
    // Version 4: big-endian, as the boards write it.
    Put("/dev/sda", Header(4)
                        .Int(4)
                        .Text("/dev/vg1", 256)
                        .Text("reuse-7", 128)
                        .Text("Pool for media", 512)
                        .Int(0x01020304)
                        .Int(1)
                        .Text("/dev/vg1", 128)
                        .Text("Vg-U1", 256)
                        .Int(2)
                        .Int(2)
                        .Text("aa:bb", 64)
                        .Raw(std::string(64, 'c'))
                        .bytes());
    // The record was put on /dev/sda but is asked for through partition sda3: the name is reduced
    // to its whole disk.
    ASSERT_EQ(KIVOSpaceDiskBlockGet("/dev/sda3", b.get()), 1);
    EXPECT_EQ(b->version, 4);
    EXPECT_EQ(b->spaceType, 4);
    EXPECT_STREQ(b->szPath, "/dev/vg1");
    EXPECT_STREQ(b->szReuseSpaceId, "reuse-7");
    EXPECT_STREQ(b->szDesc, "Pool for media");
    // Four different bytes make a wrong byte order visible.
    EXPECT_EQ(b->reserved, 0x01020304);
    EXPECT_EQ(b->hasLvm, 1);
    EXPECT_STREQ(b->szVgUUID, "Vg-U1");
    EXPECT_EQ(b->designedPvCount, 2);
    // The second UUID fills its 64 bytes with no ending zero and still comes back complete. A path
    // with no zero in its 256 bytes is refused instead, as a row below shows.
    EXPECT_EQ(Uuids(*b), (std::vector<std::string>{"aa:bb", std::string(64, 'c')}));

    // For rows whose result is not 1, only the result is compared. In the little-endian version 2
    // row the integers after the version are still read big-endian, so 1, stored as 01 00 00 00,
    // comes back as 0x01000000. Its UUID count is 0 because that reads the same in both orders. A
    // count of 0xFFFFFFFF is refused as negative.
    const struct {
        const char* what;
        std::string bytes;
        int result, version, type, lvm, pvs, reserved;
        std::vector<std::string> uuids;
    } cases[] = {
        {"version 3", Header(3).Int(1).Text("/volume2", 256).Int(77).Int(0).Text("", 128).Text("", 256).Int(0).Int(1)
                          .Text("dd:ee", 64).bytes(),
         1, 3, 1, 0, 0, 77, {"dd:ee"}},
        {"version 2 written little-endian: only the version turns",
         Header(2, false).Int(1).Text("/volume3", 256).Int(1).Text("/dev/vg3", 128).Text("U3", 256).Int(1).Int(0)
             .bytes(),
         1, 2, 0x01000000, 0x01000000, 0x01000000, 0, {}},
        {"version 1 written little-endian: every integer turns",
         Header(1, false).Int(2).Text("lun", 256).Int(1).Text("/dev/vg4", 128).Text("U4", 256).Int(3).bytes(), 1, 1, 2,
         1, 3, 0, {}},
        {"version 1 big-endian", Header(1).Int(8).Text("uuid-x", 256).Int(0).Text("", 128).Text("", 256).Int(0).bytes(),
         1, 1, 8, 0, 0, 0, {}},
        {"version 0: no block", Header(0).bytes(), 0, 0, 0, 0, 0, 0, {}},
        {"version 5", Header(5).bytes(), -1, 5, 0, 0, 0, 0, {}},
        {"no magic", Layout().Text("KIVOTERA_SUPER_BLOCX", 64).Int(4).bytes(), 0, 4, 0, 0, 0, 0, {}},
        {"magic then other bytes", Layout().Raw(KIVO_BLOCK_MAGIC).Raw(std::string(44, '\0')).Int(0).bytes(), 0, 0, 0,
         0, 0, 0, {}},
        {"a count no device reaches", Header(2).Int(1).Text("/volume5", 256).Int(0).Text("", 128).Text("", 256).Int(0)
                                          .Int(100000).bytes(),
         -1, 2, 1, 0, 0, 0, {}},
        {"a negative count", Header(2).Int(1).Text("/volume5", 256).Int(0).Text("", 128).Text("", 256).Int(0)
                                 .Int(0xFFFFFFFF).bytes(),
         -1, 2, 1, 0, 0, 0, {}},
        {"a path without its end", Header(4).Int(1).Raw(std::string(256, 'p')).bytes(), -1, 4, 1, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        // Clears the area first, since a shorter record would otherwise be followed by the tail of
        // the previous row's longer one.
        Put("/dev/sdb", std::string(2048, '\0'));
        Put("/dev/sdb", c.bytes);
        EXPECT_EQ(KIVOSpaceDiskBlockGet("/dev/sdb", b.get()), c.result) << c.what;
        if (c.result != 1)
            continue;
        EXPECT_EQ(b->version, c.version) << c.what;
        EXPECT_EQ(b->spaceType, c.type) << c.what;
        EXPECT_EQ(b->hasLvm, c.lvm) << c.what;
        EXPECT_EQ(b->designedPvCount, c.pvs) << c.what;
        EXPECT_EQ(b->reserved, c.reserved) << c.what;
        // The version 4 read above left "reuse-7" in this same block, so the empty string shows
        // that older layouts clear the field.
        EXPECT_STREQ(b->szReuseSpaceId, "") << c.what;
        EXPECT_EQ(Uuids(*b), c.uuids) << c.what;
    }
    // A refused name and a missing disk both give -1; 0 is kept for a disk that can be read but
    // holds no block.
    for (const char* refused : {"/dev/kivoboot1", "/dev/hda", "/dev/md2"})
        EXPECT_EQ(KIVOSpaceDiskBlockGet(refused, b.get()), -1) << refused;
    EXPECT_EQ(KIVOSpaceDiskBlockGet("/dev/sdc", b.get()), -1);  // no such disk
    EXPECT_EQ(KIVOSpaceDiskBlockGet(nullptr, b.get()), -1);
}

TEST_F(SpaceBlock, WriteReadBackAndErase)
{
    Block b(KIVOSpaceBlockAlloc());
    KIVOSpaceBlockReset(b.get());
    std::strcpy(b->szMagic, KIVO_BLOCK_MAGIC);
    b->version = 2;  // read from an older layout: written as version 4
    b->spaceType = 1;
    std::strcpy(b->szPath, "/volume1");
    std::strcpy(b->szDesc, "kept as read");
    b->hasLvm = 0;
    // The writer keeps one byte of the 64 for the ending zero, so 70 characters come back as 63
    // and the next UUID still starts in its place.
    KVLIBCSzListPush(&b->pRaidUUIDList, std::string(70, 'u').c_str());
    KVLIBCSzListPush(&b->pRaidUUIDList, "ab:cd");

    // A plain-partition space writes its whole disk.
    SPACE_INFO plain = {};
    std::strcpy(plain.szPath, "/dev/sda3");
    plain.containerKind = 3;
    ASSERT_EQ(KIVOSpaceBlockSet(&plain, b.get()), 0);
    Block back(KIVOSpaceBlockAlloc());
    ASSERT_EQ(KIVOSpaceDiskBlockGet("/dev/sda", back.get()), 1);
    EXPECT_EQ(back->version, 4);
    EXPECT_STREQ(back->szDesc, "kept as read");
    EXPECT_EQ(Uuids(*back), (std::vector<std::string>{std::string(63, 'u'), "ab:cd"}));
    // The 64 bytes of magic are followed by the version, so bytes 64 to 67 are a big-endian 4
    // although the block in memory said 2.
    EXPECT_EQ(At("/dev/sda", 68).substr(64), std::string("\0\0\0\4", 4));
    EXPECT_EQ(KIVOSpaceBlockGet(&plain, back.get()), 1);

    // A space on an array writes each member disk once, skipping those of md101.
    RAID_INFO md2 = {}, md101 = {};
    std::strcpy(md2.szPath, "/dev/md2");
    // Three partitions on two disks: sdb5 and sdb6 count as one. The result lists sda first even
    // though the chain starts with sdb5.
    RAID_DISK_LIST m[3] = {};
    std::strcpy(m[0].szPath, "/dev/sdb5");
    std::strcpy(m[1].szPath, "/dev/sda5");
    std::strcpy(m[2].szPath, "/dev/sdb6");
    m[0].pNext = &m[1];
    m[1].pNext = &m[2];
    md2.pDisks = &m[0];
    RAID_LIST l2 = {&md2, nullptr};
    SPACE_INFO onArray = {};
    std::strcpy(onArray.szPath, "/dev/md2");
    onArray.containerKind = 2;
    onArray.pRaids = &l2;
    PKVLIBSZLIST disks = KVLIBCSzListAlloc(128);
    ASSERT_EQ(KIVOSpaceDiskEnum(&onArray, &disks), 2);
    EXPECT_STREQ(KVLIBCSzListGet(disks, 0), "/dev/sda");
    EXPECT_STREQ(KVLIBCSzListGet(disks, 1), "/dev/sdb");
    KVLIBCSzListFree(disks);
    // This entry makes sdb a member of md101. Zeroing the disk and changing the type to 2 lets the
    // checks below tell a new write from the earlier one.
    WriteFile("/sys/block/md101/md/dev-sdb/state", "in_sync\n");
    Put("/dev/sdb", std::string(2048, '\0'));
    b->spaceType = 2;
    ASSERT_EQ(KIVOSpaceBlockSet(&onArray, b.get()), 0);
    EXPECT_EQ(KIVOSpaceDiskBlockGet("/dev/sdb", back.get()), 0);  // md101's member kept nothing
    // The first member, sdb5, lies on a disk with no block, so the search has to go on to sda.
    ASSERT_EQ(KIVOSpaceRaidBlockGet(&md2, back.get()), 1);
    EXPECT_EQ(back->spaceType, 2);
    (void)md101;

    // Without md101 both disks get a block, which gives the erase something to clear on each of
    // them.
    RemoveAll("/sys/block/md101");
    ASSERT_EQ(KIVOSpaceBlockSet(&onArray, b.get()), 0);
    ASSERT_EQ(KIVOSpaceBlockRemove(&onArray), 0);
    for (const char* d : {"/dev/sda", "/dev/sdb"}) {
        EXPECT_EQ(At(d, KIVO_BLOCK_FIXED_SIZE), std::string(KIVO_BLOCK_FIXED_SIZE, '\0')) << d;
        EXPECT_EQ(KIVOSpaceDiskBlockGet(d, back.get()), 0) << d;
    }

    // A disk the port check refuses stops the writing there.
    PKVLIBSZLIST bad = KVLIBCSzListAlloc(128);
    KVLIBCSzListPush(&bad, "/dev/sda");
    KVLIBCSzListPush(&bad, "/dev/kivoboot");
    KVLIBCSzListPush(&bad, "/dev/sdb");
    // Writing follows the list order and is not rolled back: sda keeps its new block, while sdb,
    // after the refused entry, stays erased.
    EXPECT_EQ(KIVOSpaceDiskBlockSet(bad, b.get()), -1);
    EXPECT_EQ(KIVOSpaceDiskBlockGet("/dev/sda", back.get()), 1);
    EXPECT_EQ(KIVOSpaceDiskBlockGet("/dev/sdb", back.get()), 0);
    KVLIBCSzListFree(bad);
    // A zeroed space names no container, and that is an error instead of a write to zero disks.
    SPACE_INFO none = {};
    EXPECT_EQ(KIVOSpaceBlockSet(&none, b.get()), -1);
    EXPECT_EQ(KIVOSpaceBlockRemove(nullptr), -1);
}

}  // namespace
