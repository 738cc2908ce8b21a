// Share folders: the folder test, making a destination folder, removing a
// share's tree and putting a folder aside in "@tmp".
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_ea.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

namespace kivo::test {
namespace {

// Uses lstat, so a symbolic link to a folder is not counted as one. A missing path is simply
// false.
bool IsDir(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Asks the library where the side file of a path belongs. It is also used for folders already
// moved or removed, to check that nothing stayed at the old place.
std::string SideFile(const std::string& path)
{
    char out[4096] = "";
    EAPath(1, path.c_str(), SZ_EA_KIND_STREAM, out, sizeof out);
    return out;
}

class ShareFolders : public ::testing::Test {
protected:
    static void SetUpTestSuite() { v1 = new MountedPseudo("/volume1", "tmpfs"); }
    static void TearDownTestSuite() { delete v1; }
    void SetUp() override
    {
        ASSERT_TRUE(v1->ok());
        // The second pattern takes hidden names without matching "." or "..". /tmp/victim lies
        // outside the volume, so it has to be named separately.
        kivo::test::Run("rm -rf /volume1/* /volume1/.[!.]* /tmp/victim");
        WriteFile("/volume1/data/a.txt", "a");
        WriteFile("/volume1/data/sub/b.txt", "b");
        KVLIBCErrSet(0, nullptr, 0);
    }
    static MountedPseudo* v1;
};
MountedPseudo* ShareFolders::v1;

TEST_F(ShareFolders, FolderState)
{
    WriteFile("/volume1/file", "x");
    // The state is 1 for a folder, 0 for a file or for nothing there, and -1 when the path is
    // refused or can't be examined. Only refused paths set a code: looking below a plain file
    // gives -1 and leaves it at 0.
    const struct {
        const char* path;
        int want, err;
    } cases[] = {
        {nullptr, -1, ERR_BAD_PARAMETERS}, {"", -1, ERR_BAD_PARAMETERS},  {"/", -1, ERR_BAD_PARAMETERS},
        {"volume1/data", -1, ERR_BAD_PARAMETERS},  {"/volume1/data", 1, 0}, {"/volume1/file", 0, 0},
        {"/volume1/none", 0, 0},                   {"/volume1/file/x", -1, 0},  // ENOTDIR: no code
    };
    for (const auto& c : cases) {
        // Reset for each row, because the rows that expect 0 would otherwise see the code of the
        // row before.
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOShareCheckFolderState(c.path), c.want) << (c.path ? c.path : "NULL");
        EXPECT_EQ(KVLIBCErrGet(), c.err) << (c.path ? c.path : "NULL");
    }
}

TEST_F(ShareFolders, DestFolderKeptOrMadeAnew)
{
    // With 1 as the second argument an existing folder is kept with its content.
    EXPECT_EQ(KIVOShareSetDestFolder("/volume1/data", 1, 0777), 0);
    EXPECT_EQ(ReadFile("/volume1/data/a.txt"), "a");

    // With 0 the folder is removed and made again, empty and with the given mode.
    EXPECT_EQ(KIVOShareSetDestFolder("/volume1/data", 0, 0700), 0);
    EXPECT_TRUE(IsDir("/volume1/data"));
    EXPECT_FALSE(FileExists("/volume1/data/a.txt"));
    struct stat st;
    ASSERT_EQ(::stat("/volume1/data", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Keeping applies only to a folder that exists; a missing one is made in either case.
    EXPECT_EQ(KIVOShareSetDestFolder("/volume1/new", 1, 0755), 0);
    EXPECT_TRUE(IsDir("/volume1/new"));

    // A file in the way is no folder and is left alone.
    WriteFile("/volume1/plain", "keep");
    EXPECT_EQ(KIVOShareSetDestFolder("/volume1/plain", 0, 0777), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_MKDIR_FAILED);
    EXPECT_EQ(ReadFile("/volume1/plain"), "keep");

    EXPECT_EQ(KIVOShareSetDestFolder("", 0, 0777), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(ShareFolders, RemoveDirTakesTreeAndSideFiles)
{
    WriteFile(SideFile("/volume1/data"), "side");
    // Checked beforehand, since a side file that was never written would make the last check pass
    // for nothing.
    ASSERT_TRUE(FileExists(SideFile("/volume1/data")));
    // Success is 1 here, not 0 as with the other folder calls.
    EXPECT_EQ(SHAREIRemoveDir("/volume1/data", 0), 1);
    EXPECT_FALSE(FileExists("/volume1/data"));
    EXPECT_FALSE(FileExists(SideFile("/volume1/data")));
}

TEST_F(ShareFolders, RemoveDirLeavesWhatIsNotItsToRemove)
{
    // The link leads out of the volume: /volume1/link/d really names /tmp/victim/d, so a removal
    // that followed it would delete files elsewhere.
    MustRun("mkdir -p /tmp/victim/d && echo v > /tmp/victim/f && ln -s /tmp/victim /volume1/link");
    MustRun("mkdir -p /volume1/outside && echo v > /volume1/outside/f");
    // "stays" names a file or folder that must outlive the call. The first three rows succeed
    // without removing anything: data kept on request, nothing there, or a path outside the
    // volumes. An unknown type bit is refused. The "/./" and "//" rows name an ordinary folder,
    // yet the spelling alone gets them refused. No row removes /volume1/data, so later rows can
    // rely on it.
    const struct {
        const char* path;
        unsigned type;
        int want, err;
        const char* stays;
    } cases[] = {
        {"/volume1/data", SHARE_REMOVE_KEEP_DATA, 1, 0, "/volume1/data/a.txt"},
        {"/volume1/none", 0, 1, 0, nullptr},
        {"/tmp/victim", 0, 1, 0, "/tmp/victim/f"},  // outside the volumes
        {nullptr, 0, -1, ERR_BAD_PARAMETERS, nullptr},
        {"/volume1/data", 0x80000000u, -1, ERR_BAD_PARAMETERS, "/volume1/data/a.txt"},
        // rm -Rf as root: no bare volume, no "..", no way through a link.
        {"/volume1", 0, -1, ERR_NOT_SHARE_PATH, "/volume1/data/a.txt"},
        {"/volume1/../volume1/outside", 0, -1, ERR_NOT_SHARE_PATH, "/volume1/outside/f"},
        {"/volume1/./outside", 0, -1, ERR_NOT_SHARE_PATH, "/volume1/outside/f"},
        {"/volume1//outside", 0, -1, ERR_NOT_SHARE_PATH, "/volume1/outside/f"},
        {"/volume1/link/d", 0, -1, ERR_NOT_SHARE_PATH, "/tmp/victim/d"},
    };
    for (const auto& c : cases) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(SHAREIRemoveDir(c.path, c.type), c.want) << (c.path ? c.path : "NULL");
        EXPECT_EQ(KVLIBCErrGet(), c.err) << (c.path ? c.path : "NULL");
        if (c.stays) {
            EXPECT_TRUE(FileExists(c.stays)) << c.stays;
        }
    }
}

TEST_F(ShareFolders, RemoveDirReportsAFailedRm)
{
    // A local mount, released when the test returns, also when an ASSERT ends it early.
    MountedPseudo ro("/volume3", "tmpfs");
    ASSERT_TRUE(ro.ok());
    WriteFile("/volume3/share/f", "x");
    // The file is written first, as nothing can be afterwards. The tests run as root, which
    // permission bits wouldn't stop, so a read-only mount is used to make rm fail.
    MustRun("mount -o remount,ro /volume3");
    EXPECT_EQ(SHAREIRemoveDir("/volume3/share", 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_WRITE_FAILED);
    EXPECT_TRUE(FileExists("/volume3/share/f"));
}

TEST_F(ShareFolders, MoveAsideIntoTmp)
{
    WriteFile(SideFile("/volume1/data"), "side");
    char out[4096] = "";
    // The new name ends in the time of the move. Reading the clock before and after gives a range
    // for it, so a second that ticks over in between does no harm.
    const long before = static_cast<long>(::time(nullptr));
    ASSERT_EQ(KIVOShareMove2Tmp("/volume1/data", out, sizeof out), 0);
    const long after = static_cast<long>(::time(nullptr));
    const std::string aside = out;
    // rfind with position 0 matches only at the start. This has to be an ASSERT, because
    // substr(19) below throws if the name is shorter than that.
    ASSERT_EQ(aside.rfind("/volume1/@tmp/data.", 0), 0u) << aside;
    // The prefix "/volume1/@tmp/data." is 8 + 5 + 6 = 19 characters long, so the seconds start at
    // index 19.
    const long secs = std::stol(aside.substr(19));
    EXPECT_GE(secs, before);
    EXPECT_LE(secs, after);
    EXPECT_EQ(ReadFile(aside + "/sub/b.txt"), "b");
    EXPECT_FALSE(FileExists("/volume1/data"));
    // The side file must follow the folder to its new name, or the folder would lose it and the
    // old one would be left behind.
    EXPECT_EQ(ReadFile(SideFile(aside)), "side");
    EXPECT_FALSE(FileExists(SideFile("/volume1/data")));

    // cbOut 0: moved, nothing written.
    MustRun("mkdir /volume1/photo");
    char untouched[8] = "x";
    EXPECT_EQ(KIVOShareMove2Tmp("/volume1/photo", untouched, 0), 0);
    EXPECT_STREQ(untouched, "x");
    EXPECT_FALSE(FileExists("/volume1/photo"));
}

TEST_F(ShareFolders, MoveAsideFailures)
{
    char out[4096];
    // A size of -1 is refused, although 0 is allowed and means no answer is wanted. A path outside
    // the volumes and a bare volume are not share paths. /volume1/none has a valid form, so it
    // fails only at the move itself.
    const struct {
        const char* path;
        int cb, err;
    } cases[] = {
        {nullptr, 10, ERR_BAD_PARAMETERS},     {"/volume1/data", -1, ERR_BAD_PARAMETERS},
        {"/tmp/x", 10, ERR_NOT_SHARE_PATH},    {"/volume1", 10, ERR_NOT_SHARE_PATH},
        {"/volume1/none", 10, ERR_MOVE_FAILED},
    };
    for (const auto& c : cases) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOShareMove2Tmp(c.path, out, c.cb), -1) << (c.path ? c.path : "NULL");
        EXPECT_EQ(KVLIBCErrGet(), c.err) << (c.path ? c.path : "NULL");
    }
    MountedPseudo ro("/volume3", "tmpfs");
    ASSERT_TRUE(ro.ok());
    // @tmp already exists, so it is the move of the folder that meets the read-only volume.
    MustRun("mkdir -p /volume3/@tmp /volume3/share && mount -o remount,ro /volume3");
    EXPECT_EQ(KIVOShareMove2Tmp("/volume3/share", out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_READ_ONLY_FS);
    // The volume is made writable just long enough to drop @tmp. Now the missing @tmp can't be
    // made either, and the caller must get the same code.
    MustRun("mount -o remount,rw /volume3 && rmdir /volume3/@tmp && mount -o remount,ro /volume3");
    EXPECT_EQ(KIVOShareMove2Tmp("/volume3/share", out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_READ_ONLY_FS);
    EXPECT_TRUE(IsDir("/volume3/share"));
}

}  // namespace
}  // namespace kivo::test
