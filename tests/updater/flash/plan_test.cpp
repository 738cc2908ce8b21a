// The write plan: the boot-loader script, the rows planned from the package
// and the directory, the boot loader's checksum comparison, the limits.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "flash/internal.h"
#include "flash_fixture.h"
#include "kvlib_error.h"
#include "updater/lib/state/state.h"

using namespace kivo::test;

namespace {

// Every test starts from a freshly laid test flash. Plan() then fills the global gPatchTable and
// gPatchEntryCount from the directory and the package, and Row() looks the result up, so a test
// has to call Plan() before Row().
class FlashPlan : public ::testing::Test {
protected:
    void SetUp() override { ResetFlashWorld(TestFlash()); }

    // Reads the directory anew on each call, so a test can change the package and plan again. The
    // result is that of UPDTInitPatchInfo, 0 on success.
    int Plan()
    {
        entries_ = ReadDirectory();
        return UPDTInitPatchInfo(entries_.data(), static_cast<int>(entries_.size()));
    }
    // Searches by the partition name, not the package file name: the root image is "rd.gz" here
    // although its file is "rd.bin". A missing row is recorded as a failure, and the first row is
    // returned only so that the reference stays usable.
    const UPDT_PATCH_ENTRY& Row(const char* name)
    {
        for (int i = 0; i < gPatchEntryCount; ++i)
            if (std::strcmp(gPatchTable[i].szName, name) == 0)
                return gPatchTable[i];
        ADD_FAILURE() << "no row " << name;
        return gPatchTable[0];
    }
    std::vector<FIS_IMAGE_DESC> entries_;
};

}  // namespace

TEST_F(FlashPlan, BootLoaderScriptIsOptionalAndItsStatusIgnored)
{
    EXPECT_EQ(KIVORedBootUpdCheckAndApply(), 0);
    EXPECT_TRUE(SyslogContains("No uboot_do_upd.sh, skip bootloader update"));
    // It runs in the package directory, and its failure is its own.
    PutImage("uboot_do_upd.sh", "pwd > ran.txt\nexit 1\n");
    EXPECT_EQ(KIVORedBootUpdCheckAndApply(), 0);
    // The script wrote to a relative path, so finding the file under /pkg with "/pkg" in it proves
    // the working directory.
    EXPECT_EQ(ReadFile("/pkg/ran.txt"), "/pkg\n");
}

TEST_F(FlashPlan, RowsFromPackageAndDirectory)
{
    // zImage exactly 6 blocks, rd.gz 6 blocks and one byte, no AllLib.tgz.
    PutImage("zImage", Bytes(6 * kTestErase, 11));
    PutImage("rd.bin", Bytes(6 * kTestErase + 1, 12));
    ASSERT_EQ(Plan(), 0);
    EXPECT_EQ(gEraseBlockSize, kTestErase);

    const auto& z = Row("zImage");
    EXPECT_EQ(z.fneedupdate, 1);
    EXPECT_EQ(z.datalen, 6 * kTestErase);
    EXPECT_EQ(z.start, kTestBase + 4 * kTestErase);
    EXPECT_EQ(z.size, 8 * kTestErase);
    // The balance is the partition's blocks less the blocks the image needs, rounded up. Six full
    // blocks of eight leave 2.
    EXPECT_EQ(z.balance, 8 - 6);
    const auto& rd = Row("rd.gz");
    EXPECT_EQ(rd.fneedupdate, 1);
    // One byte over six blocks costs a whole seventh block, which leaves 1.
    EXPECT_EQ(rd.balance, 8 - 7);

    // Not in the package: the partition as the directory describes it.
    const auto& all = Row("AllLib.tgz");
    EXPECT_EQ(all.fneedupdate, 0);
    EXPECT_EQ(all.start, kTestBase + 20 * kTestErase);
    EXPECT_EQ(all.size, 12 * kTestErase);
    // Without an image the data length comes from the directory entry: 0x6000 bytes are 6 blocks
    // of 0x1000, so 6 of the 12 blocks are free.
    EXPECT_EQ(all.datalen, 0x6000u);
    EXPECT_EQ(all.balance, 12 - 6);
    EXPECT_TRUE(SyslogContains("file [AllLib.tgz] not included in the patch package"));
    // The fields after the two names are the start, the partition size in decimal, the image
    // length, the blocks needed, the balance and the update flag.
    EXPECT_TRUE(SyslogContains("PATCHINFO: zImage zImage 0xFF004000 32768 0x00006000 6 2 1"));
    EXPECT_TRUE(SyslogContains("PATCHINFO: rd.gz rd.bin 0xFF00C000 32768 0x00006001 7 1 1"));
}

TEST_F(FlashPlan, LargerImageGivesNegativeBalance)
{
    PutImage("zImage", Bytes(10 * kTestErase, 13));
    ASSERT_EQ(Plan(), 0);
    // Ten blocks for a partition of eight give 8 - 10 = -2. Planning still succeeds, because
    // zImage is not a fixed partition and a shortage there is for a later resize to settle.
    EXPECT_EQ(Row("zImage").balance, -2);
    EXPECT_EQ(HasNegativeBalance(gPatchTable, gPatchEntryCount), 1);
}

TEST_F(FlashPlan, UnchangedBootLoaderIsSkipped)
{
    // The flash holds the image followed by erased bytes: equal after padding.
    PutImage("RedBoot.msys", Partition(0).substr(0, 0x2000));
    // A link on the old fixed temporary name must not be followed.
    WriteFile("/tmp/victim", "keep");
    ::unlink("/tmp/imgbuff.tmp");
    ASSERT_EQ(::symlink("/tmp/victim", "/tmp/imgbuff.tmp"), 0);
    ASSERT_EQ(Plan(), 0);
    EXPECT_EQ(Row("RedBoot").fneedupdate, 0);
    EXPECT_TRUE(SyslogContains("Skipping RedBoot.msys due to the checksum matches"));
    // Had the planner written through the planted link, this content would have been replaced.
    EXPECT_EQ(ReadFile("/tmp/victim"), "keep");
    std::string left;
    // grep exits with 1 when it counts no match, so "|| true" keeps the status at 0 and leaves the
    // verdict to the count.
    EXPECT_EQ(kivo::test::Run("ls /tmp | grep -c '^imgbuff\\.' || true", &left), 0);
    EXPECT_EQ(left, "1\n"); // only the planted link
    ::unlink("/tmp/imgbuff.tmp");

    std::string changed = Partition(0).substr(0, 0x2000);
    // One flipped bit keeps the length the same, so only the checksum can tell the two images
    // apart.
    changed[100] ^= 1;
    PutImage("RedBoot.msys", changed);
    // The first plan logged "Skipping", which would make the last check of this test fail if it
    // stayed in the log.
    ClearSyslog();
    ASSERT_EQ(Plan(), 0);
    EXPECT_EQ(Row("RedBoot").fneedupdate, 1);
    EXPECT_FALSE(SyslogContains("Skipping"));
}

TEST_F(FlashPlan, ChecksumComesFromCksum)
{
    WriteFile("/tmp/ck", "hello\n");
    // Both results are decimal text. A 32-bit checksum has at most 10 digits, so 16 bytes hold it
    // with its terminator.
    char crc[16], len[16];
    ASSERT_EQ(UPDTGetChecksum("/tmp/ck", crc, len), 0);
    EXPECT_EQ(std::string(crc), std::to_string(devsim::PosixCksum("hello\n")));
    EXPECT_STREQ(len, "6");
    // A path with blanks and shell characters stays one argument.
    WriteFile("/tmp/a b;touch x", "x");
    // Split by a shell, this path would become two file names and a second command. The length "1"
    // below shows that the one-byte file itself was read.
    EXPECT_EQ(UPDTGetChecksum("/tmp/a b;touch x", crc, len), 0);
    EXPECT_STREQ(len, "1");
    EXPECT_EQ(UPDTGetChecksum("/tmp/none", crc, len), -1);
    EXPECT_TRUE(SyslogContains("Fail to get checksum of /tmp/none"));
}

TEST_F(FlashPlan, RefusedBeforeAnythingIsWritten)
{
    // One snapshot serves all cases because each of them lays the same flash again before it runs.
    const std::string before = Snapshot();
    struct Case {
        const char* what;
        const char* file;
        size_t cb;
        const char* log;
    } cases[] = {
        // A fixed partition cannot grow: its image must fit.
        {"fixed too large", "vendor", 3 * kTestErase, "does not fit the fixed partition [vendor]"},
        // 38 blocks of flash from zImage on: images of 40 blocks cannot fit.
        {"flash too small", "AllLib.tgz", 40 * kTestErase, "exceeds flash size limit(total = 40)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFlashWorld(TestFlash());
        PutImage(c.file, Bytes(c.cb, 14));
        EXPECT_EQ(RunFlashRoad().stage, 2);
        EXPECT_TRUE(SyslogContains(c.log));
        EXPECT_EQ(Snapshot(), before);
        // No backup folder means that the run stopped before its backup, not merely before the
        // write.
        EXPECT_FALSE(FileExists("/pkg/b@ckup"));
    }
}

TEST_F(FlashPlan, ImagesThatAreNoRegularFilesAreRefused)
{
    const std::string before = Snapshot();
    WriteFile("/etc/secret", std::string(0x3000, 's'), 0600);
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer. An ASSERT inside one
        // leaves only the lambda, so the case carries on after a failed set-up.
        void (*lay)();
    } cases[] = {
        {"link to a file", [] { ASSERT_EQ(symlink("/etc/secret", "/pkg/zImage"), 0); }},
        {"dangling link", [] { ASSERT_EQ(symlink("/etc/none", "/pkg/zImage"), 0); }},
        {"folder", [] { ASSERT_EQ(mkdir("/pkg/zImage", 0755), 0); }},
        {"fifo", [] { ASSERT_EQ(mkfifo("/pkg/zImage", 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFlashWorld(TestFlash());
        // A good second image is in the package too, so the unchanged snapshot shows that one bad
        // image stops the whole run and not just its own row.
        PutImage("rd.bin", Bytes(0x3000, 15));
        c.lay();
        EXPECT_EQ(RunFlashRoad().stage, 2);
        EXPECT_TRUE(SyslogContains("file [zImage] is not a regular file of the package"));
        EXPECT_EQ(Snapshot(), before);
        EXPECT_FALSE(FileExists("/pkg/b@ckup"));
    }
    // A link laid once the plan was made is not followed by the write either.
    ResetFlashWorld(TestFlash());
    EXPECT_EQ(symlink("/etc/secret", "/tmp/linked-image"), 0);
    // Copy and verify are called directly, without a plan, so the refusal must come from these
    // functions themselves.
    EXPECT_EQ(UPDTCopyFile("/tmp/linked-image", "/dev/mtd1", 0x3000, 0x1000), -1);
    EXPECT_EQ(UPDTVerifyFile("/tmp/linked-image", "/dev/mtd1", 0x3000, 0x1000), -1);
    EXPECT_EQ(Snapshot(), before);
    RemoveAll("/tmp/linked-image");
    RemoveAll("/etc/secret");
}

TEST_F(FlashPlan, DirectoryProblemsFailThePlan)
{
    auto entries = ReadDirectory();
    const int n = static_cast<int>(entries.size());
    // A null directory and a count of zero both fail.
    EXPECT_EQ(UPDTInitPatchInfo(nullptr, n), -1);
    EXPECT_EQ(UPDTInitPatchInfo(entries.data(), 0), -1);

    // A row whose partition the directory lacks.
    auto missing = entries;
    // Each case damages its own copy, so the entries read at the top stay intact for the next one.
    std::strcpy(missing[2].name, "other");
    EXPECT_EQ(UPDTInitPatchInfo(missing.data(), n), -1);
    EXPECT_TRUE(SyslogContains("get idx of partition 2 [rd.gz] fail"));

    // The directory lying below zImage gives no flash size.
    auto upside = entries;
    upside[7].flash_base = kTestBase;
    EXPECT_EQ(UPDTInitPatchInfo(upside.data(), n), -1);
    EXPECT_TRUE(SyslogContains("flashsize == 0"));
}

// Writes the entries as the directory partition of the test flash holds them.
void WriteDirectory(const std::vector<FIS_IMAGE_DESC>& entries)
{
    // Bytes that no entry covers stay 0xFF, as on erased flash. Entries take 256 bytes each, so a
    // block of 0x1000 has room for 16 at most.
    std::string raw(kTestErase, '\xFF');
    for (size_t i = 0; i < entries.size(); ++i)
        updt::flash::EncodeFisEntry(entries[i], reinterpret_cast<unsigned char*>(&raw[i * 256]));
    WriteFile("/dev/mtd7", raw);
}

TEST_F(FlashPlan, DamagedDirectoriesAreRefusedBeforeTheFlashIsTouched)
{
    const std::vector<FIS_IMAGE_DESC> clean = ReadDirectory();
    using Entries = std::vector<FIS_IMAGE_DESC>;
    // The logged text pins the reason for each refusal, as all cases end in the same stage and
    // error code. For example, zImage at 0xFF004000 moved by 0x800 is reported at 0xFF004800, half
    // a block off.
    const struct {
        const char* what;
        void (*damage)(Entries&);
        const char* logged;
    } cases[] = {
        {"off a block boundary", [](Entries& e) { e[1].flash_base += 0x800; }, "[zImage] at 0xFF004800"},
        {"no whole blocks", [](Entries& e) { e[2].size += 0x10; }, "is no whole erase blocks"},
        {"past the directory's end", [](Entries& e) { e[4].flash_base = e[7].flash_base + kTestErase; },
         "[vendor] at 0xFF026000, 0x00002000 bytes, ends past the flash"},
        {"past 4 GiB", [](Entries& e) { e[5].flash_base = 0xFFFFF000; }, "[kivocfg] at 0xFFFFF000"},
        {"a name twice in another case",
         [](Entries& e) {
             // The copy differs from its source in letter case only, so it counts as a duplicate
             // only if names are compared without regard to case.
             e.push_back(e[2]);
             std::strcpy(e.back().name, "RD.GZ");
         },
         "[RD.GZ] is listed twice"},
        {"more data than room, not rewritten", [](Entries& e) { e[4].data_length = e[4].size + 1; },
         "[vendor] holds 0x00002001 bytes of data in 0x00002000 bytes"},
        {"an image without its partition", [](Entries& e) { std::strcpy(e[3].name, "other"); },
         "the package holds [AllLib.tgz] for [AllLib.tgz], which the flash directory lacks"},
        {"no directory entry", [](Entries& e) { std::strcpy(e[7].name, "FIS"); },
         "the flash directory lists no [FIS Directory]"},
        {"overlapping", [](Entries& e) { e[3].size += kTestErase; }, "[AllLib.tgz] and [vendor] overlap"},
        {"the kernel over the root image", [](Entries& e) { e[1].size += kTestErase; },
         "[zImage] and [rd.gz] overlap"},
        {"an empty boot loader", [](Entries& e) { e[0].size = 0; },
         "[RedBoot] at 0xFF000000, 0x00000000 bytes, is no whole erase blocks"},
        {"the kernel twice, the second at the root image's base",
         [](Entries& e) {
             e.push_back(e[1]);
             // This copy would overlap rd.gz as well, yet the duplicate name is what gets logged.
             e.back().flash_base = e[2].flash_base;
         },
         "[zImage] is listed twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFlashWorld(TestFlash());
        PutImage("zImage", Bytes(0x6000, 60));
        // This image is what makes the case with the renamed AllLib.tgz entry fail. vendor gets no
        // image, so its excessive data length is not about to be replaced.
        PutImage("AllLib.tgz", Bytes(0x3000, 61));
        Entries e = clean;
        c.damage(e);
        WriteDirectory(e);
        // Taken after the damaged directory is written, since that is the state the refused run
        // has to leave alone.
        const std::string before = Snapshot();
        // Stage 1 is the refusal of the directory itself, while the unfit images in the tests
        // above get as far as stage 2.
        EXPECT_EQ(RunFlashRoad().stage, 1);
        EXPECT_TRUE(SyslogContains(c.logged));
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT);
        EXPECT_FALSE(FileExists("/pkg/b@ckup"));
        EXPECT_TRUE(Snapshot() == before);
    }

    // A data length the package's image replaces is no reason to stop.
    ResetFlashWorld(TestFlash());
    const std::string z = Bytes(0x6000, 62);
    PutImage("zImage", z);
    Entries e = clean;
    // The partition has 0x8000 bytes, so one block more gives the 0x9000 in the log. With no image
    // for zImage this would be refused, as it is for vendor above.
    e[1].data_length = e[1].size + kTestErase;
    WriteDirectory(e);
    EXPECT_EQ(RunFlashRoad().stage, 0);
    EXPECT_TRUE(SyslogContains("[zImage] holds 0x00009000 bytes of data in 0x00008000 bytes; its new "
                               "image replaces them"));
    // The run has rewritten the entry with the length of the new image, 0x6000, so the bad value
    // is gone from the directory.
    EXPECT_EQ(DirEntry("zImage").dataLength, z.size());
}

TEST_F(FlashPlan, FixedPartitions)
{
    // The odd spellings show that case is ignored. In the second list "vendor2" and "RedBoot" show
    // that the whole name must match, not just a common beginning.
    for (const char* name : {"kivocfg", "VENDOR", "RedBoot Config", "fis directory"})
        EXPECT_EQ(IsFixedPartition(name), 1) << name;
    for (const char* name : {"RedBoot", "zImage", "rd.gz", "AllLib.tgz", "vendor2"})
        EXPECT_EQ(IsFixedPartition(name), 0) << name;
}
