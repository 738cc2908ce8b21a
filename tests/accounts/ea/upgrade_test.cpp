/*
 * Tests the move from the old layout, one file per attribute in a folder of its own, to the new
 * one, a resource file and one attribute stream. KIVOEAUpgrade converts one kind per call and
 * answers 0 for converted, 1 for already done, 2 for nothing to convert and -1 for an error. The
 * tests plant old files at type 0 paths, run the upgrade, and read the result at type 1 paths
 * through Attributes. They also cover the Finder flags carried over to the main file, the choice
 * between a companion and old attribute files, and a process killed in the middle of the work.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_ea.h"
#include "kvlib_error.h"
#include "platform_dosattr.h"
#include "ea_volume.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {
namespace {

std::string UpgradePath(int type, const std::string& p, const char* kind)
{
    char out[4096] = "";
    EAPath(type, p.c_str(), kind, out, sizeof out);
    return out;
}

// A resource file with Finder flags and AFP attributes.
std::string Resource(uint16_t finderFlags, uint16_t afpAttrs)
{
    // Three descriptors end at 26 + 3 * 12 = 62. Finder Info fills 62 to 94, the 16-byte entry
    // with id 14 fills 94 to 110, and the fork at 110 is empty.
    std::string s = Be32(0x00051607) + Be32(0x00020000) + std::string(16, ' ') + Be16(3) + Be32(9) + Be32(62) +
                    Be32(32) + Be32(14) + Be32(94) + Be32(16) + Be32(2) + Be32(110) + Be32(0);
    std::string finder(32, '\0');
    // Both values are stored high byte first: the Finder flags in bytes 8 and 9 of the Finder
    // Info, the AFP attributes in bytes 2 and 3 of their entry. A flag of 0x4000 thus becomes 0x40
    // in byte 8.
    finder[8] = char(finderFlags >> 8);
    finder[9] = char(finderFlags);
    std::string afp(16, '\0');
    afp[2] = char(afpAttrs >> 8);
    afp[3] = char(afpAttrs);
    return s + finder + afp;
}

// The attributes of a stream file, by name.
std::map<std::string, std::string> Attributes(const std::string& stream)
{
    // A stream that is missing or refused yields an empty map, so comparing with a non-empty map
    // also proves that the file exists and opens.
    std::map<std::string, std::string> out;
    const int fd = open(stream.c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    PKIVOEAS s = KIVOEASOpen(fd, KIVO_EAS_LOCK_READ);
    const std::string bytes = ReadFile(stream);
    // The entry count is the big-endian 16-bit number at bytes 118 and 119. The test of s comes
    // first because a refused stream has no header to read.
    for (int i = 0; s && i < (s->header[118] << 8 | s->header[119]); ++i)
        out[s->pEntries[i].szName] = bytes.substr(s->pEntries[i].dataOffset, s->pEntries[i].dataLength);
    if (s)
        KIVOEASClose(s);
    close(fd);
    return out;
}

void SetAtime(const std::string& path, time_t t)
{
    // Sets the access and the modification time to the same second, so a test does not depend on
    // which of the two is compared.
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    utimes(path.c_str(), tv);
}

class Upgrade : public EaVolume {
protected:
    void SetUp() override
    {
        // The base class has to run first: it empties /volume1/s, which would delete the file
        // written after it.
        EaVolume::SetUp();
        WriteFile(file, "data");
    }
    const std::string file = "/volume1/s/f.txt";
};

TEST_F(Upgrade, EachKindOnlyWhenAsked)
{
    WriteFile(UpgradePath(0, file, SZ_EA_OLD_RESOURCE), Resource(0, 0));
    WriteFile(UpgradePath(0, file, "com.apple.tag"), "red");
    WriteFile(UpgradePath(0, file, "KIVO:other"), "sys");
    WriteFile(UpgradePath(0, file, "a:b"), "colon");
    // The resource file is moved unchanged, and the attributes wait for a call that names their
    // kind. A second call finds the new file in place and answers 1.
    EXPECT_EQ(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_RESOURCE), 0);
    EXPECT_EQ(ReadFile(UpgradePath(1, file, SZ_EA_KIND_RESOURCE)), Resource(0, 0));
    EXPECT_FALSE(FileExists(UpgradePath(1, file, SZ_EA_KIND_STREAM)));
    EXPECT_EQ(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_RESOURCE), 1);

    EXPECT_EQ(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_STREAM), 0);
    // Only the name without a colon becomes an attribute. Files named with a colon stay in the old
    // folder, so that folder outlives the upgrade here.
    EXPECT_EQ(Attributes(UpgradePath(1, file, SZ_EA_KIND_STREAM)),
              (std::map<std::string, std::string>{{"com.apple.tag", "red"}}));
    EXPECT_FALSE(FileExists(UpgradePath(0, file, "com.apple.tag")));
    EXPECT_TRUE(FileExists(UpgradePath(0, file, "KIVO:other"))) << "never an attribute";
    EXPECT_TRUE(FileExists(UpgradePath(0, file, "a:b")));
    EXPECT_EQ(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_STREAM), 1);

    // A kind with the KIVO: prefix stays in the old folder and is merely renamed, with '@' in
    // place of the colon. A plain name such as "other" is not a kind and is refused.
    EXPECT_EQ(KIVOEAUpgrade(file.c_str(), "KIVO:other"), 0);
    EXPECT_TRUE(FileExists(UpgradePath(0, file, "KIVO@other")));
    EXPECT_EQ(KIVOEAUpgrade(file.c_str(), "KIVO:other"), 1);
    EXPECT_EQ(KIVOEAUpgrade(file.c_str(), "KIVO:absent"), 2);
    EXPECT_EQ(KIVOEAUpgrade(file.c_str(), "other"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    // A file without old data answers 2 for every kind.
    WriteFile("/volume1/s/g", "g");
    EXPECT_EQ(KIVOEAUpgrade("/volume1/s/g", SZ_EA_KIND_RESOURCE), 2);
    EXPECT_EQ(KIVOEAUpgrade("/volume1/s/g", SZ_EA_KIND_STREAM), 2);
}

TEST_F(Upgrade, TheOldFolderGoesWithItsLastKind)
{
    WriteFile(UpgradePath(0, file, SZ_EA_OLD_RESOURCE), Resource(0, 0));
    WriteFile(UpgradePath(0, file, "x"), "1");
    ASSERT_EQ(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_STREAM), 0);
    // The stream upgrade uses up "x" but has to leave the folder, because the resource file still
    // in it would be lost.
    EXPECT_TRUE(FileExists(UpgradePath(0, file, SZ_EA_OLD_RESOURCE)));
    ASSERT_EQ(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_RESOURCE), 0);
    char dir[4096];
    EADirPath(0, file.c_str(), dir, sizeof dir);
    EXPECT_FALSE(FileExists(dir));
}

TEST_F(Upgrade, FinderFlagsReachTheFile)
{
    // Write-inhibit clears the write bits, 0666 to 0444. Either invisibility flag sets the hidden
    // attribute and leaves the mode alone.
    const struct {
        uint16_t finder, afp;
        mode_t mode, want;
        bool hidden;
    } cases[] = {
        {0, 0, 0644, 0644, false},         // never more bits than before
        {0, 0x0020, 0666, 0444, false},    // write-inhibit
        {0x4000, 0, 0640, 0640, true},     // invisible in the Finder
        {0, 0x0001, 0600, 0600, true},     // invisible in AFP
        {0, 0, 0444, 0444, false},
    };
    for (const auto& c : cases) {
        // Traces of the previous case have to go: an upgraded resource file would make the next
        // call answer 1, and a hidden attribute left on the file would look like a result.
        kivo::test::Run("rm -rf /volume1/s/@eaDir");
        chmod(file.c_str(), c.mode);
        removexattr(file.c_str(), PLATFORM_SIM_DOSATTR_XATTR);
        WriteFile(UpgradePath(0, file, SZ_EA_OLD_RESOURCE), Resource(c.finder, c.afp));
        ASSERT_EQ(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_RESOURCE), 0);
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.want) << std::oct << c.mode << " " << c.afp;
        unsigned int attrs = 0;
        ASSERT_EQ(PlatformDosAttrGet(file.c_str(), &attrs), 0);
        EXPECT_EQ((attrs & PLATFORM_DOS_HIDDEN) != 0, c.hidden) << c.finder << " " << c.afp;
    }
    // A resource file of another layout is no source of flags.
    WriteFile("/volume1/s/r", Be32(0x00051607) + Be32(0x00010000) + std::string(18, '\0'));
    EXPECT_EQ(EAIApplyFinderFlags(file.c_str(), "/volume1/s/r"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT);
}

TEST_F(Upgrade, CompanionOrAttributeFilesWhicheverIsNewer)
{
    // A client's "._" companion holding one attribute, as a stream file.
    const std::string ad = "/volume1/s/._f.txt";
    {
        const int fd = open(ad.c_str(), O_RDWR | O_CREAT, 0644);
        // The stream calls write the companion themselves, so it has the exact format that the
        // upgrade accepts.
        PKIVOEAS s = KIVOEASOpen(fd, KIVO_EAS_LOCK_WRITE);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(KIVOEASWrite(s, "from.mac", "m", 1, 0, 0), 1);
        KIVOEASClose(s);
        close(fd);
    }
    WriteFile(UpgradePath(0, file, "old.attr"), "o");
    SetAtime(ad, 2000000000);
    SetAtime(UpgradePath(0, file, "old.attr"), 1000000000);
    ASSERT_EQ(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_STREAM), 0);
    // The newer source is taken alone and not merged: "old.attr" is absent from the stream
    // although its file still exists.
    EXPECT_EQ(Attributes(UpgradePath(1, file, SZ_EA_KIND_STREAM)), (std::map<std::string, std::string>{{"from.mac", "m"}}));
    EXPECT_FALSE(FileExists(ad));
    EXPECT_TRUE(FileExists(UpgradePath(0, file, "old.attr"))) << "the attribute files stay";

    // Newer attribute files win over the companion.
    kivo::test::Run("rm -rf /volume1/s/@eaDir");
    // An empty companion that has just been written, so its times are the current ones, while
    // 2000000000 lies in 2033. It holds no attributes either, so "new.attr" can only come from the
    // attribute file.
    WriteFile(ad, ReadFile("/dev/null"));
    WriteFile(UpgradePath(0, file, "new.attr"), "n");
    SetAtime(UpgradePath(0, file, "new.attr"), 2000000000);
    ASSERT_EQ(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_STREAM), 0);
    EXPECT_EQ(Attributes(UpgradePath(1, file, SZ_EA_KIND_STREAM)), (std::map<std::string, std::string>{{"new.attr", "n"}}));

    // A "._" file that is no stream is refused and left as it is.
    kivo::test::Run("rm -rf /volume1/s/@eaDir");
    // Magic and version are right and the 208 bytes are enough for a whole header, so the refusal
    // comes from the format check and not from a failed read.
    const std::string junk = Be32(0x00051607) + Be32(0x00020000) + std::string(200, 'j');
    WriteFile(ad, junk);
    EXPECT_EQ(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_STREAM), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT);
    EXPECT_EQ(ReadFile(ad), junk);
    EXPECT_FALSE(FileExists(UpgradePath(1, file, SZ_EA_KIND_STREAM)));
}

// An upgrade killed at any of its writes leaves the old layout or the whole
// stream; run again it completes, and no attribute is lost.
TEST_F(Upgrade, KilledAtEachWrite)
{
    std::map<std::string, std::string> want;
    // Twelve values of 300 to 311 bytes, each filled with its own letter, so a lost, cut or
    // exchanged value shows up. With header and table the finished stream takes 120 + 240 + 3666 =
    // 4026 bytes.
    for (int i = 0; i < 12; ++i)
        want["attr" + std::to_string(i)] = std::string(300 + i, char('a' + i));
    int killed = 0;
    // Limits from 0 to 4000 stop the 4026-byte stream at different points, and those from 4400 on
    // leave room for it.
    for (rlim_t limit = 0; limit < 8000; limit += 400) {
        SCOPED_TRACE(limit);
        kivo::test::Run("rm -rf /volume1/s/@eaDir");
        for (const auto& [k, v] : want)
            WriteFile(UpgradePath(0, file, k.c_str()), v);
        pid_t pid = fork();
        if (pid == 0) {
            // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process with no
            // chance to clean up. The limit is set in the child, so the parent can still write its
            // files.
            struct rlimit lim = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &lim);
            _exit(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_STREAM) == 0 ? 0 : 1);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        killed += WIFSIGNALED(st);
        const std::string stream = UpgradePath(1, file, SZ_EA_KIND_STREAM);
        // The two branches state the rule an interrupted upgrade must keep: old files may be
        // deleted only once the complete stream is in place, so without a stream each old file
        // still has its full value.
        if (FileExists(stream)) {
            EXPECT_EQ(Attributes(stream), want) << "a stream in place is whole";
        } else {
            for (const auto& [k, v] : want)
                EXPECT_EQ(ReadFile(UpgradePath(0, file, k.c_str())), v) << k;
        }
        // The answer is 1 if the child got as far as a stream in place, otherwise 0 from a fresh
        // conversion. A 2 would pass this line too, but the comparison of the attributes would
        // then fail.
        ASSERT_GE(KIVOEAUpgrade(file.c_str(), SZ_EA_KIND_STREAM), 0);
        EXPECT_EQ(Attributes(stream), want);
    }
    // Without this check the test would also pass if the limit never struck and each child simply
    // finished.
    EXPECT_GT(killed, 3);
}

}  // namespace
}  // namespace kivo::test
