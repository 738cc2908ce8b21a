/*
 * Builds AppleDouble files in memory, converts them on disk under /tmp/ad and compares the outcome
 * byte for byte. The builders put the same Finder Info and a given fork into three layouts, so one
 * layout can serve as the expected result of converting another. EACopyAdouble takes a source, a
 * target and a mode; the mode decides whether the result is the compact two-entry form or the form
 * for a resource side file, and whether the target's name is checked. The fixture empties the
 * folder and clears the error state before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "be_bytes.h"
#include "devroot.h"
#include "kivo_ea.h"
#include "kvlib_error.h"

namespace kivo::test {
namespace {

std::string Finder()
{
    // 32 bytes is the fixed size of a Finder Info entry. The letters run A to Z and then A to F,
    // so a block copied from a slightly wrong offset does not compare equal.
    std::string f(32, '\0');
    for (int i = 0; i < 32; ++i)
        f[i] = char('A' + i % 26);
    return f;
}

// A Mac client's "._" file: Finder Info at 50, the fork at 82.
std::string TwoEntry(const std::string& fork)
{
    // The offsets follow from the sizes: 4 + 4 + 16 + 2 bytes of fixed header make 26, two 12-byte
    // descriptors end at 50, and 32 bytes of Finder Info end at 82, where the fork starts.
    return Be32(0x00051607) + Be32(0x00020000) + "Mac OS X        " + Be16(2) + Be32(9) + Be32(50) + Be32(32) +
           Be32(2) + Be32(82) + Be32(fork.size()) + Finder() + fork;
}

// The 13-descriptor layout: Finder Info at 653, the fork at 741.
std::string Thirteen(const std::string& fork)
{
    std::string s = Be32(0x00051607) + Be32(0x00020000) + "filler-kept-here" + Be16(13);
    for (int i = 0; i < 13; ++i) {
        // Descriptor 5 is the Finder Info (id 9) and descriptor 6 the fork (id 2). The others get
        // ids from 20 to 32 and length 0, so a converter has to find the two by id, not by
        // position.
        const uint32_t id = i == 5 ? 9 : i == 6 ? 2 : 20 + i;
        s += Be32(id) + Be32(id == 9 ? 653 : id == 2 ? 741 : 200) + Be32(id == 9 ? 32 : id == 2 ? fork.size() : 0);
    }
    // The descriptors end at 26 + 13 * 12 = 182. Zeros fill the gap up to 653 and again from 685
    // to 741, so the data is found only through the offsets in the table.
    s.resize(653, '\0');
    s += Finder();
    s.resize(741, '\0');
    return s + fork;
}

// The version-1 layout: five descriptors, Finder Info at 557, the fork at 589.
std::string Version1(const std::string& fork)
{
    std::string s = Be32(0x00051607) + Be32(0x00010000) + std::string(16, ' ') + Be16(5);
    // Five descriptors end at 26 + 5 * 12 = 86, which is also the offset the first, empty one
    // names. Ids 3, 4 and 7 have length 0, so the space up to 557 is plain padding.
    const uint32_t d[5][3] = {{3, 86, 0}, {4, 341, 0}, {7, 541, 0}, {9, 557, 32}, {2, 589, uint32_t(fork.size())}};
    for (const auto& x : d)
        s += Be32(x[0]) + Be32(x[1]) + Be32(x[2]);
    s.resize(557, '\0');
    return s + Finder() + fork;
}

class AppleDouble : public ::testing::Test {
protected:
    void SetUp() override
    {
        kivo::test::Run("rm -rf /tmp/ad && mkdir -p /tmp/ad");
        KVLIBCErrSet(0, nullptr, 0);
    }
};

TEST_F(AppleDouble, CompanionPathAndCheck)
{
    char out[512];
    ASSERT_EQ(EAADPath("/volume1/s/a.txt", out, sizeof out), 0);
    EXPECT_STREQ(out, "/volume1/s/._a.txt");
    ASSERT_EQ(EAADPath("a.txt", out, sizeof out), 0);
    EXPECT_STREQ(out, "._a.txt");
    ASSERT_EQ(EAADPath("/v/dir/", out, sizeof out), 0);
    EXPECT_STREQ(out, "/v/._dir");
    // The two-character prefix counts toward the 255-byte limit of a file name: 254 + 2 = 256 is
    // refused, 253 + 2 = 255 just fits.
    EXPECT_EQ(EAADPath(("/v/" + std::string(254, 'x')).c_str(), out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_PATH_TOO_LONG);
    EXPECT_EQ(EAADPath(("/v/" + std::string(253, 'x')).c_str(), out, sizeof out), 0);

    WriteFile("/tmp/ad/f.txt", "main");
    WriteFile("/tmp/ad/._f.txt", TwoEntry("fork"));
    WriteFile("/tmp/ad/._gone.txt", TwoEntry("fork"));
    WriteFile("/tmp/ad/._junk", "not apple double");
    WriteFile("/tmp/ad/junk", "x");
    // Each code names the condition that failed: -2 a name without the prefix, -3 content that is
    // missing or not AppleDouble, -4 no main file beside it. "._missing" lacks a main file too but
    // gives -3, so the content is judged first.
    const struct {
        const char* path;
        int r;
    } cases[] = {{"/tmp/ad/._f.txt", 0}, {"/tmp/ad/._gone.txt", -4}, {"/tmp/ad/._junk", -3},
                 {"/tmp/ad/f.txt", -2},  {"/tmp/ad/._missing", -3}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(KIVOEACheckADFile(c.path), c.r) << c.path;
}

TEST_F(AppleDouble, Conversions)
{
    const std::string fork(20000, 'R');
    WriteFile("/tmp/ad/two", TwoEntry(fork));
    ASSERT_EQ(EACopyAdouble("/tmp/ad/two", "/tmp/ad/._t", KIVO_EA_AD_TO_COMPANION), 0);
    EXPECT_EQ(ReadFile("/tmp/ad/._t"), TwoEntry(fork)) << "a two-entry file is copied byte for byte";
    struct stat st;
    ASSERT_EQ(stat("/tmp/ad/._t", &st), 0);
    // All nine permission bits are expected whatever umask the test runs under; a create mode of
    // 0777 alone would lose bits to a usual umask of 022.
    EXPECT_EQ(st.st_mode & 0777, 0777u);

    WriteFile("/tmp/ad/thirteen", Thirteen(fork));
    ASSERT_EQ(EACopyAdouble("/tmp/ad/thirteen", "/tmp/ad/._13", KIVO_EA_AD_TO_COMPANION), 0);
    std::string want = TwoEntry(fork);
    // Bytes 8 to 23 are the filler after magic and version. The conversion keeps the source's
    // filler but writes a new table, dropping the eleven other descriptors and the gaps.
    want.replace(8, 16, "filler-kept-here");
    EXPECT_EQ(ReadFile("/tmp/ad/._13"), want);
    EXPECT_EQ(ReadFile("/tmp/ad/._13").size(), 50u + 32 + fork.size());

    WriteFile("/tmp/ad/v1", Version1("fk"));
    ASSERT_EQ(EACopyAdouble("/tmp/ad/v1", "/tmp/ad/._v1", KIVO_EA_AD_TO_COMPANION), 0);
    want = TwoEntry("fk");
    // The version goes from 1 to 2 on the way into a companion, while the filler, here 16 spaces,
    // is still taken from the source.
    want.replace(8, 16, std::string(16, ' '));
    EXPECT_EQ(ReadFile("/tmp/ad/._v1"), want);
    // Into a native resource side file: a consistent version-1 file.
    ASSERT_EQ(EACopyAdouble("/tmp/ad/v1", "/tmp/ad/res", KIVO_EA_AD_TO_RESOURCE), 0);
    EXPECT_EQ(ReadFile("/tmp/ad/res"), Version1("fk"));
    // Version 2 into a resource file is a copy.
    ASSERT_EQ(EACopyAdouble("/tmp/ad/thirteen", "/tmp/ad/res13", KIVO_EA_AD_TO_RESOURCE), 0);
    EXPECT_EQ(ReadFile("/tmp/ad/res13"), Thirteen(fork));

    // An empty or absent source is a success with nothing to copy, so a return of 0 does not
    // promise that the target exists.
    WriteFile("/tmp/ad/empty", "");
    EXPECT_EQ(EACopyAdouble("/tmp/ad/empty", "/tmp/ad/._e", KIVO_EA_AD_TO_COMPANION), 0);
    EXPECT_FALSE(FileExists("/tmp/ad/._e"));
    EXPECT_EQ(EACopyAdouble("/tmp/ad/none", "/tmp/ad/._n", KIVO_EA_AD_TO_COMPANION), 0);
    EXPECT_FALSE(FileExists("/tmp/ad/._n"));
    // A complete 26-byte header with the right magic, version 9 and no descriptors. Unlike an
    // empty source this is an error, and again no target is left behind.
    WriteFile("/tmp/ad/v9", Be32(0x00051607) + Be32(0x00090000) + std::string(18, '\0'));
    EXPECT_EQ(EACopyAdouble("/tmp/ad/v9", "/tmp/ad/._9", KIVO_EA_AD_TO_COMPANION), -1);
    EXPECT_FALSE(FileExists("/tmp/ad/._9"));
}

TEST_F(AppleDouble, NamesAFatVolumeCannotHold)
{
    WriteFile("/tmp/ad/two", TwoEntry("f"));
    // This name has a code of its own, -32, apart from the -33 for single forbidden characters. It
    // matches in either case, and the checked copy mode applies it as well.
    EXPECT_EQ(EACopyAdouble("/tmp/ad/two", "/tmp/ad/._Icon\r", KIVO_EA_AD_TO_COMPANION), -32);
    EXPECT_EQ(EACopyAdouble("/tmp/ad/two", "/tmp/ad/._ICON\r", KIVO_EA_AD_COPY_CHECKED), -32);
    for (const char* bad : {"._a:b", "._a*b", "._a?b", "._a\"b", "._a<b", "._a>b", "._a|b", "._a\\b", "._a\nb"}) {
        EXPECT_EQ(EACopyAdouble("/tmp/ad/two", ("/tmp/ad/" + std::string(bad)).c_str(), KIVO_EA_AD_TO_COMPANION),
                  -33)
            << bad;
        EXPECT_FALSE(FileExists("/tmp/ad/" + std::string(bad)));
    }
    // The native side file may hold them.
    EXPECT_EQ(EACopyAdouble("/tmp/ad/two", "/tmp/ad/a:b", KIVO_EA_AD_TO_RESOURCE), 0);
}

// A target in a folder users can write is never written through a link.
TEST_F(AppleDouble, TargetsAreNotWrittenThroughLinks)
{
    WriteFile("/tmp/ad/two", TwoEntry("f"));
    WriteFile("/tmp/victim", "keep");
    ASSERT_EQ(symlink("/tmp/victim", "/tmp/ad/._x"), 0);
    ASSERT_EQ(EACopyAdouble("/tmp/ad/two", "/tmp/ad/._x", KIVO_EA_AD_TO_COMPANION), 0);
    EXPECT_EQ(ReadFile("/tmp/victim"), "keep");
    struct stat st;
    // lstat looks at the name itself. stat would follow a link and report the regular file behind
    // it, so the check would pass even if the link were still there.
    ASSERT_EQ(lstat("/tmp/ad/._x", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
}  // namespace kivo::test
