/*
 * Checks how a file's extended attributes and resource fork follow it between two volumes, stored
 * either under an @eaDir side folder or in a "._" companion file. The fixture mounts two tmpfs
 * volumes once per suite and rebuilds a source file before each test. A test then plants side data
 * by path, calls KIVOEACopy and reads the results back from disk. Steps within a test build on
 * each other, so their order matters. The last test checks FAT name replacement on plain strings,
 * without the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_copy.h"
#include "kivo_ea.h"
#include "kivo_eacopy.h"
#include "kvlib_error.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {
namespace {

// Builds an AppleDouble file with two entries, Finder info and resource fork. The header takes 4 +
// 4 + 16 + 2 bytes plus two 12-byte descriptors, 50 in all, so Finder info starts at 50 and the
// fork at 50 + 32 = 82. Those offsets are fixed, so finder must be exactly 32 bytes long.
std::string TwoEntry(const std::string& finder, const std::string& fork)
{
    return Be32(0x00051607) + Be32(0x00020000) + "Mac OS X        " + Be16(2) + Be32(9) + Be32(50) + Be32(32) +
           Be32(2) + Be32(82) + Be32(fork.size()) + finder + fork;
}

std::string Side(int type, const std::string& p, const char* kind)
{
    // Zero-filled, so the result is an empty string if EAPath leaves the buffer untouched; its
    // return value is not looked at.
    char out[4096] = "";
    EAPath(type, p.c_str(), kind, out, sizeof out);
    return out;
}

class EaCopy : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        v1 = new MountedPseudo("/volume1", "tmpfs");
        v2 = new MountedPseudo("/volume2", "tmpfs");
    }
    static void TearDownTestSuite()
    {
        // Unmounts in the reverse of the order the volumes were mounted.
        delete v2;
        delete v1;
    }
    void SetUp() override
    {
        // Must come before the wipe: a failed assertion returns from SetUp, so rm -rf never runs
        // on a real /volume1 or /volume2.
        ASSERT_TRUE(v1->ok() && v2->ok());
        kivo::test::Run("rm -rf /volume1/* /volume2/*; mkdir -p /volume1/s /volume2/t");
        InstallAclToolFake();
        WriteFile(src, "data");
        KVLIBCErrSet(0, nullptr, 0);
    }
    // Static because gtest builds a new fixture object for each test, while the mounts have to
    // outlast them all.
    static MountedPseudo *v1, *v2;
    const std::string src = "/volume1/s/f.txt", dst = "/volume2/t/f.txt";
};
MountedPseudo *EaCopy::v1, *EaCopy::v2;

TEST_F(EaCopy, NativeToNative)
{
    WriteFile(dst, "data");
    // With no side data on the source, the call still succeeds.
    EXPECT_EQ(KIVOEACopy(src.c_str(), dst.c_str(), 0, 0, -1, -1, 0, 0), 0);
    EXPECT_FALSE(FileExists("/volume2/t/@eaDir")) << "nothing is made on the target";

    WriteFile(Side(1, src, SZ_EA_KIND_STREAM), "stream");
    WriteFile(Side(1, src, SZ_EA_KIND_RESOURCE), "resource");
    WriteFile(Side(0, src, "KIVO:x"), "old");
    ASSERT_EQ(KIVOEACopy(src.c_str(), dst.c_str(), 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile(Side(1, dst, SZ_EA_KIND_STREAM)), "stream");
    EXPECT_EQ(ReadFile(Side(1, dst, SZ_EA_KIND_RESOURCE)), "resource");
    EXPECT_EQ(ReadFile(Side(0, dst, "KIVO:x")), "old");
    EXPECT_TRUE(FileExists(Side(1, src, SZ_EA_KIND_STREAM))) << "a copy keeps the source";

    // A move empties the source's side folder.
    WriteFile("/volume1/s/@eaDir/.cover", "c");
    // The third argument selects a move. The side folder has to go even though .cover is not part
    // of f.txt's data.
    ASSERT_EQ(KIVOEACopy(src.c_str(), dst.c_str(), 1, 0, -1, -1, 0, 0), 0);
    EXPECT_FALSE(FileExists("/volume1/s/@eaDir"));
    EXPECT_EQ(ReadFile(Side(1, dst, SZ_EA_KIND_STREAM)), "stream");
}

TEST_F(EaCopy, NativeToCompanionVolumes)
{
    const std::string finder(32, 'F'), fork(100, 'R');
    WriteFile(Side(1, src, SZ_EA_KIND_RESOURCE), TwoEntry(finder, fork));
    WriteFile(Side(1, src, SZ_EA_KIND_STREAM), "attrs");
    for (int kind : {KIVO_EA_FS_NTFS, KIVO_EA_FS_FAT}) {
        // Removes the companion of the previous round, so the FAT round cannot pass on what the
        // NTFS round left.
        kivo::test::Run("rm -f /volume2/t/._*");
        ASSERT_EQ(KIVOEACopy(src.c_str(), dst.c_str(), 0, 0, 2, kind, 0, 0), 0) << kind;
        const std::string ad = ReadFile("/volume2/t/._f.txt");
        EXPECT_EQ(ad.substr(50, 32), finder);
        // Reads to the end of the file, so extra bytes after the fork would fail too.
        EXPECT_EQ(ad.substr(82), fork);
        EXPECT_FALSE(FileExists("/volume2/t/@eaDir")) << "the attributes stay behind";
    }
    // A name a FAT volume cannot hold gets its companion under the FAT form.
    const std::string odd = "/volume2/t/a:b?.txt";
    ASSERT_EQ(KIVOEACopy(src.c_str(), odd.c_str(), 0, 0, 2, KIVO_EA_FS_FAT, 0, 0), 0);
    EXPECT_TRUE(FileExists("/volume2/t/._a-b-.txt"));
    // A 254-byte name has no companion: nothing, and success.
    const std::string longName = "/volume2/t/" + std::string(254, 'x');
    // The "._" prefix would make 256 bytes, one over the usual 255-byte limit for a name.
    EXPECT_EQ(KIVOEACopy(src.c_str(), longName.c_str(), 1, 0, 2, KIVO_EA_FS_FAT, 0, 0), 0);
    // Moving drops the source's side data, the stream's attributes with it.
    ASSERT_EQ(KIVOEACopy(src.c_str(), dst.c_str(), 1, 0, 2, KIVO_EA_FS_FAT, 0, 0), 0);
    EXPECT_FALSE(FileExists(Side(1, src, SZ_EA_KIND_STREAM)));
    EXPECT_FALSE(FileExists(Side(1, src, SZ_EA_KIND_RESOURCE)));
}

TEST_F(EaCopy, CompanionToNativeAndBetweenCompanions)
{
    const std::string ad = TwoEntry(std::string(32, 'G'), "fork");
    WriteFile("/volume1/s/._f.txt", ad);
    // A copy, not a move, because the next call needs the source companion again.
    ASSERT_EQ(KIVOEACopy(src.c_str(), dst.c_str(), 0, 0, KIVO_EA_FS_NTFS, 2, 0, 0), 0);
    EXPECT_EQ(ReadFile(Side(1, dst, SZ_EA_KIND_RESOURCE)), ad) << "a two-entry companion keeps its bytes";
    ASSERT_EQ(KIVOEACopy(src.c_str(), dst.c_str(), 1, 0, KIVO_EA_FS_FAT, KIVO_EA_FS_FAT, 0, 0), 0);
    EXPECT_EQ(ReadFile("/volume2/t/._f.txt"), ad);
    EXPECT_FALSE(FileExists("/volume1/s/._f.txt"));
}

TEST_F(EaCopy, OldFolderKeptWhenTheTargetCannotTakeIt)
{
    WriteFile(Side(0, src, "KIVO:legacy"), "v");
    // Both kinds of side path are planted, so neither may be lost when the move fails.
    WriteFile(Side(1, src, SZ_EA_KIND_STREAM), "s");
    // A file in place of the target's side folder.
    WriteFile("/volume2/t/@eaDir", "blocked");
    // A plain file at @eaDir blocks creating anything beneath it, even for root, which permission
    // bits would not.
    KIVOEACopy(src.c_str(), dst.c_str(), 1, 0, 2, 2, 0, 0);
    EXPECT_EQ(ReadFile(Side(0, src, "KIVO:legacy")), "v") << "the source keeps what the target could not take";
    EXPECT_EQ(ReadFile(Side(1, src, SZ_EA_KIND_STREAM)), "s");
}

TEST(FatNames, ReservedCharactersOfTheLastComponent)
{
    char out[256];
    ASSERT_EQ(KIVOStrReplaceFatReservedChar("/v/a:b/c*d?e\"f<g>h|i\\j", out, sizeof out), 0);
    // The colon in the directory a:b stays; in the last component each reserved character becomes
    // one dash, so the length is unchanged.
    EXPECT_STREQ(out, "/v/a:b/c-d-e-f-g-h-i-j");
    ASSERT_EQ(KIVOStrReplaceFatReservedChar("/top", out, sizeof out), 0);
    EXPECT_STREQ(out, "/top");
    // Rejected are a path with an empty last component, a relative path and an empty string.
    for (const char* bad : {"/", "rel/x", ""})
        EXPECT_EQ(KIVOStrReplaceFatReservedChar(bad, out, sizeof out), -1) << bad;
}

}  // namespace
}  // namespace kivo::test
