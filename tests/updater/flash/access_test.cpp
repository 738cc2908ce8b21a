// The access layer: the image directory, erase and lock, the driver's two
// requests, the name lookups, and the simulated flash behind them.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ioctl.h>

#include "devroot.h"
#include "flash/internal.h"
#include "flash_fixture.h"
#include "kvlib_error.h"
#include "platform_fault.h"
#include "platform_flash.h"
#include "updater/lib/state/state.h"

using namespace kivo::test;

namespace {

// Every test starts from a newly laid simulated flash, so tests may erase, move or lock partitions
// without putting them back.
class FlashAccess : public ::testing::Test {
protected:
    void SetUp() override { ResetFlashWorld(TestFlash()); }
};

// Writes the start of a partition afresh through the platform layer.
void WriteRaw(const char* dev, const std::string& bytes)
{
    // Erased first because a write can only clear bits; whatever lies beyond the given bytes is
    // left at 0xFF.
    ASSERT_EQ(KIVOMTDErasePartition(dev), 0);
    const int fd = PlatformFlashOpen(dev, O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(PlatformFlashWrite(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    PlatformFlashClose(fd);
}

}  // namespace

TEST_F(FlashAccess, DirectoryReadsBigEndianEntriesInOrder)
{
    const auto d = TestFlash();
    const auto entries = ReadDirectory();
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(entries.size(), d.parts.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(d.parts[i].name);
        EXPECT_EQ(updt::flash::EntryName(entries[i]), d.parts[i].name);
        EXPECT_EQ(entries[i].flash_base, d.parts[i].start);
        EXPECT_EQ(entries[i].size, d.parts[i].size);
        EXPECT_EQ(entries[i].data_length, d.parts[i].contents.size());
    }
    // The raw bytes on the device are big-endian whatever the host is.
    const std::string raw = Partition(7);
    // Entries are 256 bytes long and the base address follows the 16-byte name, so the second
    // entry's base starts at 256 + 16. 0xFF004000 is stored as FF 00 40 00, which puts 0x40 at
    // offset 18.
    EXPECT_EQ(static_cast<unsigned char>(raw[256 + 16]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(raw[256 + 19]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(raw[256 + 18]), 0x40); // zImage at 0xFF004000
}

TEST_F(FlashAccess, EmptyDirectoryCountsZero)
{
    // A first entry of 0xFF bytes marks the end of the directory at once.
    WriteRaw("/dev/mtd7", std::string(256, '\xFF'));
    // Starts at -1 so that the 0 expected below must have been stored by the call.
    int cb = -1;
    EXPECT_EQ(KIVOMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, &cb), 0);
    EXPECT_EQ(cb, 0);
}

TEST_F(FlashAccess, BufferExactlyLargeEnoughAndOneByteShort)
{
    int cb = 0;
    // A null buffer with size 0 asks only for the count and the room needed: 8 entries of 256
    // bytes, 2048 in all. Callers use this to size the buffer for a second call.
    const int n = KIVOMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, &cb);
    ASSERT_EQ(n, 8);
    ASSERT_EQ(cb, 8 * 256);
    // Guard bytes after the buffer show a store past its end.
    std::vector<unsigned char> block(cb + 256, 0xA5);
    auto* buf = reinterpret_cast<FIS_IMAGE_DESC*>(block.data());
    int out = 0;
    EXPECT_EQ(KIVOMTDGetPartitionInfo("/dev/mtd7", buf, cb, &out), 8);
    EXPECT_EQ(out, cb);
    EXPECT_EQ(block[cb], 0xA5);

    std::fill(block.begin(), block.end(), 0xA5);
    // 2047 bytes hold seven whole entries but not the eighth, so the call has to fail.
    EXPECT_EQ(KIVOMTDGetPartitionInfo("/dev/mtd7", buf, cb - 1, &out), -1);
    EXPECT_TRUE(SyslogContains("not enough memory"));
    // Starts at byte 1792, after the seven entries that fit: those may have been filled before the
    // failure, but no part of the eighth may be.
    for (size_t i = 7 * 256; i < block.size(); ++i)
        ASSERT_EQ(block[i], 0xA5) << "byte " << i << " written past the room given";
}

TEST_F(FlashAccess, DirectoryArgumentErrors)
{
    FIS_IMAGE_DESC one;
    int cb = 0;
    // The buffer and its size must agree: either null with 0, or a real buffer with a positive
    // size. The rows break this rule both ways, and also leave out the device or the place for the
    // result.
    struct Case {
        const char* dev;
        FIS_IMAGE_DESC* buf;
        int size;
        int* out;
    } cases[] = {
        {nullptr, nullptr, 0, &cb},
        {"/dev/mtd7", nullptr, 0, nullptr},
        {"/dev/mtd7", &one, 0, &cb},
        {"/dev/mtd7", &one, -256, &cb},
        {"/dev/mtd7", nullptr, 256, &cb},
    };
    for (const auto& c : cases) {
        ClearSyslog();
        EXPECT_EQ(KIVOMTDGetPartitionInfo(c.dev, c.buf, c.size, c.out), -1);
        EXPECT_TRUE(SyslogContains("parameter error"));
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    // A well-formed name without a device is no argument error: it gets as far as the open, which
    // fails with 2, ENOENT.
    EXPECT_EQ(KIVOMTDGetPartitionInfo("/dev/mtd9", nullptr, 0, &cb), -1);
    EXPECT_TRUE(SyslogContains("fail to open mtd device, errno = 2"));
}

TEST_F(FlashAccess, DirectoryWithoutEndFailsWithShortRead)
{
    // Filled with 'x', the directory has no 0xFF entry to stop at, so reading goes on until the
    // partition runs out.
    WriteRaw("/dev/mtd7", std::string(kTestErase, 'x'));
    int cb = 0;
    EXPECT_EQ(KIVOMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, &cb), -1);
    EXPECT_TRUE(SyslogContains("failed to read from /dev/mtd7"));
}

TEST_F(FlashAccess, NamesMatchWithoutRegardToCase)
{
    EXPECT_STREQ(SzUPDTGetDeviceByName("fis directory"), "/dev/mtd7");
    EXPECT_STREQ(SzUPDTGetDeviceByName("ALLLIB.TGZ"), "/dev/mtd3");
    EXPECT_EQ(SzUPDTGetDeviceByName("nothing"), nullptr);
    EXPECT_TRUE(SyslogContains("unknown partition name [nothing]"));
    EXPECT_EQ(SzUPDTGetDeviceByName(nullptr), nullptr);

    const auto entries = ReadDirectory();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(GetIdxByName("RD.GZ", entries.data(), static_cast<int>(entries.size())), 2);
    // The whole name has to match; "rd" is only the beginning of "rd.gz".
    EXPECT_EQ(GetIdxByName("rd", entries.data(), static_cast<int>(entries.size())), -1);
    // The first of two entries of one name wins.
    std::vector<FIS_IMAGE_DESC> twice = {entries[1], entries[1]};
    twice[1].flash_base = 1;
    EXPECT_EQ(GetIdxByName("zimage", twice.data(), 2), 0);

    // Switches the global tables to the junior board, where the directory is on /dev/mtd5, there
    // is no AllLib.tgz and the patch table has 6 rows.
    UPDTSelectBoardTables(1);
    EXPECT_STREQ(SzUPDTGetDeviceByName("FIS DIRECTORY"), "/dev/mtd5");
    EXPECT_EQ(SzUPDTGetDeviceByName("AllLib.tgz"), nullptr);
    EXPECT_STREQ(gszDevMtdPartition, "/dev/mtd5");
    EXPECT_EQ(gPatchEntryCount, 6);
}

TEST_F(FlashAccess, EraseFillsAndLockKeepsThePartition)
{
    ASSERT_EQ(KIVOMTDErasePartition("/dev/mtd1"), 0);
    EXPECT_EQ(Partition(1), std::string(8 * kTestErase, '\xFF'));

    const std::string rdBefore = Partition(2);
    ASSERT_EQ(UPDTLockAllPartitions(), 0);
    // A locked partition refuses the erase with errno 30, EROFS, and keeps its bytes.
    EXPECT_EQ(KIVOMTDErasePartition("/dev/mtd2"), -1);
    EXPECT_TRUE(SyslogContains("Could not erase MTD device: /dev/mtd2, errno = 30"));
    EXPECT_EQ(Partition(2), rdBefore);
    // The boot loader's settings and the directory are never locked.
    EXPECT_EQ(KIVOMTDErasePartition("/dev/mtd6"), 0);
    const KIVOMTD_FIS_ENTRY e = updt::flash::MakeFisEntry("vendor", 1, 2, 3);
    EXPECT_EQ(KIVOMTDModifyFISEntry("/dev/mtd7", &e), 0);
    ASSERT_EQ(UPDTUnlockAllPartitions(), 0);
    EXPECT_EQ(KIVOMTDErasePartition("/dev/mtd2"), 0);

    KIVOMTD_INFO info;
    // A structure size one byte short is refused, so both sides must agree on the layout of
    // KIVOMTD_INFO.
    EXPECT_EQ(KIVOMTDGetDeviceInfo("/dev/mtd2", &info, sizeof info - 1), -1);
    ASSERT_EQ(KIVOMTDGetDeviceInfo("/dev/mtd2", &info, sizeof info), 0);
    EXPECT_EQ(info.size, 8 * kTestErase);
    EXPECT_EQ(info.erasesize, kTestErase);
}

TEST_F(FlashAccess, WriteOnlyClearsBitsAsOnNorFlash)
{
    // held is read before anything is written, as the old bytes are needed to work out the result.
    const std::string held = Partition(3), image = Bytes(0x6000, 50);
    std::string anded = held;
    // Each stored byte becomes the old one AND the new one: 0x5A overwritten with 0xF0 leaves
    // 0x50.
    for (size_t i = 0; i < image.size(); ++i)
        anded[i] = static_cast<char>(held[i] & image[i]);
    // Makes sure the old bytes really spoil the image; otherwise the failing verify below would
    // prove nothing.
    ASSERT_NE(anded.substr(0, image.size()), image);
    WriteFile("/tmp/image", image);

    // Over bytes not erased, the write leaves what both have in common, and
    // the verify sees it.
    const int fd = PlatformFlashOpen("/dev/mtd3", O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(PlatformFlashWrite(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    PlatformFlashClose(fd);
    EXPECT_TRUE(Partition(3) == anded);
    EXPECT_EQ(UPDTVerifyFile("/tmp/image", "/dev/mtd3", image.size(), 8192), -1);

    // Erased first, the same write holds the image.
    ASSERT_EQ(KIVOMTDErasePartition("/dev/mtd3"), 0);
    ASSERT_EQ(UPDTCopyFile("/tmp/image", "/dev/mtd3", image.size(), 16384), 0);
    EXPECT_EQ(UPDTVerifyFile("/tmp/image", "/dev/mtd3", image.size(), 8192), 0);
    EXPECT_TRUE(Partition(3).substr(0, image.size()) == image);
    RemoveAll("/tmp/image");
}

TEST_F(FlashAccess, MovedPartitionSeesTheFlashAtItsNewPlace)
{
    // Both contents are saved first, since the erase below destroys part of what the checks
    // compare with.
    const std::string zImage = Partition(1), rd = Partition(2);
    // zImage grows by two blocks into what rd.gz holds.
    ASSERT_EQ(KIVOMTDModifyPartitionSize("/dev/mtd1", kTestBase + 4 * kTestErase, 10 * kTestErase), 0);
    KIVOMTD_INFO info;
    ASSERT_EQ(KIVOMTDGetDeviceInfo("/dev/mtd1", &info, sizeof info), 0);
    EXPECT_EQ(info.size, 10 * kTestErase);
    // zImage covered blocks 4 to 11 of the flash and now covers 4 to 13, so its last two blocks
    // are the first two of rd.gz. Moving the window changes no byte.
    EXPECT_EQ(Partition(1), zImage + rd.substr(0, 2 * kTestErase));

    // A write through one window shows in the other that covers the same flash.
    ASSERT_EQ(KIVOMTDErasePartition("/dev/mtd1"), 0);
    EXPECT_EQ(Partition(2).substr(0, 2 * kTestErase), std::string(2 * kTestErase, '\xFF'));
    EXPECT_EQ(Partition(2).substr(2 * kTestErase), rd.substr(2 * kTestErase));

    // A window must start on a block boundary, span whole blocks and lie inside the flash. Each
    // row breaks one of these rules and is refused with errno 22, EINVAL.
    struct Bad {
        uint32_t start, size;
    } bad[] = {{kTestBase + 1, kTestErase},             // off a block boundary
               {kTestBase, kTestErase + 1},             // not whole blocks
               {kTestBase - kTestErase, kTestErase},    // before the flash
               {kTestBase + 37 * kTestErase, 2 * kTestErase}}; // past its end
    for (const auto& b : bad)
        EXPECT_EQ(KIVOMTDModifyPartitionSize("/dev/mtd1", b.start, b.size), -1);
    EXPECT_TRUE(SyslogContains("Failed to set the mtd info of /dev/mtd1 by ioctl, errno = 22"));
}

TEST_F(FlashAccess, DirectoryEntryRequestRewritesTheNamedEntry)
{
    // Names of 15 characters go whole; longer ones are cut to 15.
    EXPECT_STREQ(updt::flash::MakeFisEntry("0123456789abcde", 0, 0, 0).name, "0123456789abcde");
    EXPECT_STREQ(updt::flash::MakeFisEntry("0123456789abcdefgh", 0, 0, 0).name, "0123456789abcde");

    const KIVOMTD_FIS_ENTRY e = updt::flash::MakeFisEntry("rd.gz", 0xFF010000, 0x3000, 0x2345);
    ASSERT_EQ(KIVOMTDModifyFISEntry("/dev/mtd7", &e), 0);
    const auto entry = DirEntry("rd.gz");
    EXPECT_EQ(entry.base, 0xFF010000u);
    EXPECT_EQ(entry.size, 0x3000u);
    EXPECT_EQ(entry.dataLength, 0x2345u);
    // Rewriting one entry must leave the others alone.
    EXPECT_EQ(DirEntry("zImage").base, kTestBase + 4 * kTestErase);

    // The driver compares names exactly, unlike SzUPDTGetDeviceByName and GetIdxByName, so "RD.GZ"
    // is not found and the request fails with errno 2, ENOENT.
    const KIVOMTD_FIS_ENTRY unknown = updt::flash::MakeFisEntry("RD.GZ", 1, 2, 3);
    EXPECT_EQ(KIVOMTDModifyFISEntry("/dev/mtd7", &unknown), -1);
    EXPECT_TRUE(SyslogContains("Failed to set the mtd info of /dev/mtd7 by ioctl, errno = 2"));
}

TEST_F(FlashAccess, WindowWrittenFromOutsideIsTakenIn)
{
    // dd writes the window file itself, as the rollback does.
    ASSERT_EQ(KIVOMTDModifyPartitionSize("/dev/mtd1", kTestBase + 4 * kTestErase, 10 * kTestErase), 0);
    // Fills all ten blocks of the enlarged window, including the two it shares with rd.gz.
    const std::string fill(10 * kTestErase, 'z');
    WriteFile("/tmp/fill", fill);
    ASSERT_EQ(kivo::test::Run("/bin/dd if=/tmp/fill of=/dev/mtd1 bs=4096 2>/dev/null"), 0);
    // rd.gz's window covers the last two blocks and must see them.
    KIVOMTD_INFO info;
    // A request on the other device, made after dd and before its bytes are compared; the values
    // in info are not looked at.
    ASSERT_EQ(KIVOMTDGetDeviceInfo("/dev/mtd2", &info, sizeof info), 0);
    EXPECT_EQ(Partition(2).substr(0, 2 * kTestErase), std::string(2 * kTestErase, 'z'));
}

TEST(FlashRequests, BoardNumbersFromTheKernelMacros)
{
    // The host encodes direction bits differently; re-encode as the board does
    // (read 2, write 4 in the top three bits) from the size, type and number.
    auto board = [](unsigned long host) {
        // Anything other than a plain read counts as a write here, which suits the six requests
        // below but not one that has both directions or none.
        const unsigned long dir = _IOC_DIR(host) == _IOC_READ ? 2 : 4;
        return (dir << 29) | (_IOC_SIZE(host) << 16) | (_IOC_TYPE(host) << 8) | _IOC_NR(host);
    };
    // Worked out: 2 << 29 is 0x40000000, a size of 0x20 adds 0x200000, the type 'M' adds 0x4D00
    // and the number adds 1.
    EXPECT_EQ(board(KIVOMTD_MEMGETINFO), 0x40204D01ul);
    EXPECT_EQ(board(KIVOMTD_MEMERASE), 0x80084D02ul);
    EXPECT_EQ(board(KIVOMTD_MEMLOCK), 0x80084D05ul);
    EXPECT_EQ(board(KIVOMTD_MEMUNLOCK), 0x80084D06ul);
    EXPECT_EQ(board(KIVOMTD_SET_EXTENT), 0x80084D16ul);
    // The size field is 0x1C, 28 bytes: the structure's size is part of the request number, so
    // changing its layout changes the number and fails here.
    EXPECT_EQ(board(KIVOMTD_SET_FIS_ENTRY), 0x801C4D17ul);
}

TEST_F(FlashAccess, FaultPlanFailsTheChosenEvent)
{
    // A directive names the event, the device, which occurrence to fail and for how many in a row,
    // one if left out. "erase /dev/mtd1 2" thus fails the second erase only, and "open /dev/mtd2 1
    // 2" fails the first two opens. A "*" stands for any device.
    SetFaultPlan("fail erase /dev/mtd1 2\nfail open /dev/mtd2 1 2\nfail driver * 1\n");
    EXPECT_EQ(KIVOMTDErasePartition("/dev/mtd1"), 0);
    EXPECT_EQ(KIVOMTDErasePartition("/dev/mtd1"), -1);
    EXPECT_EQ(KIVOMTDErasePartition("/dev/mtd1"), 0);
    // Erasing opens the device first, so a failing open makes the erase fail although the plan has
    // no erase fault for /dev/mtd2.
    EXPECT_EQ(KIVOMTDErasePartition("/dev/mtd2"), -1);
    EXPECT_EQ(KIVOMTDErasePartition("/dev/mtd2"), -1);
    EXPECT_EQ(KIVOMTDErasePartition("/dev/mtd2"), 0);
    EXPECT_EQ(KIVOMTDModifyPartitionSize("/dev/mtd3", kTestBase + 20 * kTestErase, 12 * kTestErase), -1);
    // Each strike is recorded with its own occurrence number, and the "*" of the plan appears as
    // the device that was really hit.
    EXPECT_EQ(FiredFaults(), (std::vector<std::string>{"erase /dev/mtd1 2", "open /dev/mtd2 1",
                                                        "open /dev/mtd2 2", "driver /dev/mtd3 1"}));
    // An empty plan ends the faults, so that none is left to strike later requests.
    SetFaultPlan("");
}
