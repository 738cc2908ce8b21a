/*
 * Checks where side files live, which names are hidden, and how removing or renaming a file
 * carries its side files along. EAPath and EADirPath build the paths in two layouts: type 1 keeps
 * one file per kind directly in @eaDir, type 0 gives each main file a folder of its own there. The
 * path tests only compare strings; the Store tests run on the fixture's memory file system, write
 * side files at computed paths, call the operation on the main path and look at what is left.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_ea.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"
#include "platform_dosattr.h"
#include "ea_volume.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {
namespace {

using Store = EaVolume;

// Folds the result code into the string: a failed call yields a marker that equals no real path,
// so one comparison checks both the code and the path.
std::string StorePath(int type, const std::string& p, const char* kind)
{
    char out[4096] = "";
    return EAPath(type, p.c_str(), kind, out, sizeof out) == 0 ? out : "<fail>";
}

std::string Dir(int flat, const std::string& p)
{
    char out[4096] = "";
    return EADirPath(flat, p.c_str(), out, sizeof out) == 0 ? out : "<fail>";
}

TEST(EaPaths, SideFilesAndFolders)
{
    EXPECT_EQ(StorePath(1, "/volume1/s/a.txt", SZ_EA_KIND_STREAM), "/volume1/s/@eaDir/a.txt@KivoEAStream");
    EXPECT_EQ(StorePath(0, "/volume1/s/a.txt", SZ_EA_OLD_RESOURCE), "/volume1/s/@eaDir/a.txt/KIVO:Resource");
    // A trailing slash changes nothing. A folder's side files lie in the @eaDir of its parent, not
    // inside the folder itself.
    EXPECT_EQ(StorePath(1, "/volume1/s/dir/", SZ_EA_KIND_RESOURCE), StorePath(1, "/volume1/s/dir", SZ_EA_KIND_RESOURCE));
    EXPECT_EQ(Dir(1, "/volume1/s/dir/"), "/volume1/s/@eaDir");
    EXPECT_EQ(Dir(0, "/volume1/s/dir/"), "/volume1/s/@eaDir/dir");
    EXPECT_EQ(Dir(1, "a.txt"), "@eaDir");
    EXPECT_EQ(StorePath(1, "a.txt", "K"), "@eaDir/a.txt@K");
    char small[16];
    // The path takes 36 characters and a NUL, more than the 16 bytes given. The failure is
    // reported both in the library's error state and in errno.
    EXPECT_EQ(EAPath(1, "/volume1/s/a.txt", SZ_EA_KIND_STREAM, small, sizeof small), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_PATH_TOO_LONG);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(EADirPath(1, "", small, sizeof small), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // Side paths reach mv, rm and the ACL tool: none may begin with '-'.
    EXPECT_EQ(Dir(0, "-rf/a.txt"), "<fail>");
    EXPECT_EQ(StorePath(1, "--x/a.txt", "K"), "<fail>");
    EXPECT_EQ(KIVOEAMkdir(0, "-set-share-default-perm"), -1);
    EXPECT_EQ(EAPath(1, std::string(4090, 'x').c_str(), "K", small, 0), -1);

    // Long base names: 242 bytes at most, a check character, the extension.
    const std::string name300 = std::string(295, 'n') + ".jpeg";
    // The 300-byte name becomes 236 bytes of its start, one check character and the 5-byte
    // ".jpeg", which is 242. The "@K" comes on top of that limit, hence 242 + 2 below.
    const std::string p = StorePath(1, "/volume1/s/" + name300, "K");
    const std::string base = p.substr(std::string("/volume1/s/@eaDir/").size());
    ASSERT_EQ(base.size(), 242u + 2);
    EXPECT_EQ(base.substr(0, 236), std::string(236, 'n'));
    // The check character is picked by the sum of the 59 bytes from index 241 on, modulo the 60
    // characters of the table: 54 * 110 + 468 = 6408, and 6408 % 60 = 48, which selects '.'. It
    // keeps apart many long names that share their first 236 bytes.
    const char check = "1234567890abcdefghijklmnopqrstuvwxyz-_=+';[]{}~`.!@#$%^&*() "[((300 - 241 - 5) * 'n' + '.' +
                                                                                        'j' + 'p' + 'e' + 'g') % 60];
    EXPECT_EQ(base[236], check);
    EXPECT_EQ(base.substr(237), ".jpeg@K");
    // Exactly 242 bytes is still within the limit, so the name is used unchanged and gets no check
    // character.
    const std::string name242(242, 'k');
    EXPECT_EQ(StorePath(1, "/volume1/s/" + name242, "K"), "/volume1/s/@eaDir/" + name242 + "@K");
    // ".jpegxx" is 7 bytes with its dot and is not kept as an extension, unlike the 5-byte ".jpeg"
    // above. The name is 257 bytes long and is shortened in place.
    std::string noExt = std::string(250, 'm') + ".jpegxx";
    char buf[512];
    snprintf(buf, sizeof buf, "%s", noExt.c_str());
    EAIShortenName(buf);
    EXPECT_EQ(std::string(buf).size(), 242u);
    EXPECT_EQ(std::string(buf).find('.'), std::string::npos) << "the dot is 7 bytes from the end";
}

TEST(EaPaths, HiddenNames)
{
    // The match ignores case, needs the whole name ("@tmpx" and "x@eaDir" are ordinary) and looks
    // at the last component of a path, with or without a trailing slash.
    const struct {
        const char* name;
        int hidden;
    } cases[] = {{"@eaDir", 1}, {"@EADIR", 1}, {"@Tmp", 1}, {".KivoteraWorkingDirectory", 1}, {"eaDir", 0},
                 {"x@eaDir", 0}, {"/volume1/s/@eaDir", 1}, {"/volume1/s/@eaDir/", 1}, {"/volume1/@tmpx", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KIVOEAIsHiddenDir(c.name), c.hidden) << c.name;
    EXPECT_EQ(KIVOEAIsHiddenName("eaDir"), 0);
    EXPECT_EQ(KIVOEAIsHiddenName("@tmp"), 1);
    // Null gives -1, which is true in a condition, so a caller has to compare with 1 rather than
    // test for non-zero.
    EXPECT_EQ(KIVOEAIsHiddenName(nullptr), -1);
    PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
    ASSERT_EQ(KIVOEAHiddenDirListAdd(&l), 0);
    EXPECT_EQ(l->nItem, 3);
    KVLIBCSzListFree(l);
}

TEST_F(Store, RemoveTakesSideFilesAndTheEmptySideFolder)
{
    WriteFile("/volume1/s/a.txt", "a");
    EXPECT_EQ(KIVOEARemove("/volume1/s/a.txt", -1, nullptr), 0) << "no side files: nothing to do";
    EXPECT_FALSE(FileExists("/volume1/s/@eaDir"));

    // The mode is 0777 regardless of the umask, and the ACL tool is run exactly once, with the new
    // folder as its argument.
    ASSERT_EQ(KIVOEAMkdir(0, "/volume1/s/@eaDir"), 0);
    struct stat st;
    ASSERT_EQ(stat("/volume1/s/@eaDir", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_EQ(ReadFakeArgs("kivoacltool"), (std::vector<std::string>{"-set-eadir-acl /volume1/s/@eaDir"}));
    WriteFile(StorePath(1, "/volume1/s/a.txt", SZ_EA_KIND_STREAM), "s");
    WriteFile(StorePath(1, "/volume1/s/a.txt", SZ_EA_KIND_RESOURCE), "r");
    WriteFile(StorePath(0, "/volume1/s/a.txt", "attr1"), "v");
    // .cover belongs to no main file. It stays while another side file keeps the folder in use,
    // but does not by itself keep the folder alive, as the end of this test shows.
    WriteFile("/volume1/s/@eaDir/.cover", "c");
    WriteFile(StorePath(1, "/volume1/s/b.txt", SZ_EA_KIND_STREAM), "other");
    EXPECT_EQ(KIVOEARemove("/volume1/s/a.txt", -1, nullptr), 0);
    EXPECT_FALSE(FileExists(StorePath(1, "/volume1/s/a.txt", SZ_EA_KIND_STREAM)));
    EXPECT_FALSE(FileExists(StorePath(1, "/volume1/s/a.txt", SZ_EA_KIND_RESOURCE)));
    EXPECT_FALSE(FileExists(Dir(0, "/volume1/s/a.txt")));
    EXPECT_TRUE(FileExists("/volume1/s/@eaDir/.cover")) << "b.txt's side file keeps the folder";
    // The archive attribute of the file is set.
    unsigned int attrs = 0;
    ASSERT_EQ(PlatformDosAttrGet("/volume1/s/a.txt", &attrs), 0);
    EXPECT_EQ(attrs & PLATFORM_DOS_ARCHIVE, unsigned(PLATFORM_DOS_ARCHIVE));

    WriteFile(StorePath(1, "/volume1/s/b.txt", SZ_EA_KIND_RESOURCE), "r");
    // b.txt itself was never created, only its side files: the removal works from the path and
    // does not need the main file.
    EXPECT_EQ(KIVOEARemoveKeepResource("/volume1/s/b.txt", 2), 0);
    EXPECT_TRUE(FileExists(StorePath(1, "/volume1/s/b.txt", SZ_EA_KIND_RESOURCE)));
    EXPECT_EQ(KIVOEARemove("/volume1/s/b.txt", 2, nullptr), 0);
    EXPECT_FALSE(FileExists("/volume1/s/@eaDir")) << "only .cover was left";
    EXPECT_EQ(KIVOEARemove(nullptr, 2, nullptr), -1);
}

TEST_F(Store, RemoveReportsARealFailure)
{
    ASSERT_EQ(KIVOEAMkdir(1, "/volume1/s/@eaDir/a.txt"), 0);
    WriteFile("/volume1/s/@eaDir/a.txt/attr", "v");
    chmod("/volume1/s/@eaDir/a.txt", 0);
    // Root reads any folder; a folder in place of the side file cannot be unlinked.
    kivo::test::Run("mkdir -p '" + StorePath(1, "/volume1/s/a.txt", SZ_EA_KIND_STREAM) + "/x'");
    // Absent side files are no error, but here a folder holding "x" stands where the stream file
    // belongs. unlink fails on it, and that failure has to reach the caller.
    EXPECT_EQ(KIVOEARemove("/volume1/s/a.txt", 2, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_FILE_NOT_REMOVABLE);
}

TEST_F(Store, CompanionsOnFatAndNtfs)
{
    // On FAT the companion beside the file is removed, and so is an old-layout folder under
    // @eaDir; the one does not replace the other.
    WriteFile("/volume1/s/._a.txt", "ad");
    WriteFile(StorePath(0, "/volume1/s/a.txt", "attr"), "v");
    EXPECT_EQ(KIVOEARemove("/volume1/s/a.txt", KIVO_EA_FS_FAT, nullptr), 0);
    EXPECT_FALSE(FileExists("/volume1/s/._a.txt"));
    EXPECT_FALSE(FileExists(Dir(0, "/volume1/s/a.txt")));
    // A base name no companion can have: nothing to remove.
    EXPECT_EQ(KIVOEARemove(("/volume1/s/" + std::string(254, 'x')).c_str(), KIVO_EA_FS_NTFS, nullptr), 0);

    // Neither main file exists here: only the companions are moved, and a stale one at the target
    // is overwritten rather than making the rename fail.
    WriteFile("/volume1/s/._old", "ad");
    WriteFile("/volume1/s/._new", "stale");
    EXPECT_EQ(KIVOEARename("/volume1/s/old", "/volume1/s/new", KIVO_EA_FS_FAT, nullptr), 0);
    EXPECT_FALSE(FileExists("/volume1/s/._old"));
    EXPECT_EQ(ReadFile("/volume1/s/._new"), "ad");
}

TEST_F(Store, RenameMovesEverySideFile)
{
    // Only the new main name exists, which is the state after the main file has been renamed. The
    // side files still carry the old name and have to follow.
    WriteFile("/volume1/s/new", "n");
    WriteFile(StorePath(1, "/volume1/s/old", SZ_EA_KIND_STREAM), "stream");
    WriteFile(StorePath(1, "/volume1/s/old", SZ_EA_KIND_RESOURCE), "res");
    WriteFile(StorePath(0, "/volume1/s/old", "KIVO:x"), "old layout");
    // The old layout is a folder, so moving it must replace the target folder as a whole; merging
    // the two would leave "stale" next to "KIVO:x".
    WriteFile(StorePath(0, "/volume1/s/new", "stale"), "replaced");
    ASSERT_EQ(KIVOEARename("/volume1/s/old", "/volume1/s/new", -1, nullptr), 0);
    EXPECT_EQ(ReadFile(StorePath(1, "/volume1/s/new", SZ_EA_KIND_STREAM)), "stream");
    EXPECT_EQ(ReadFile(StorePath(1, "/volume1/s/new", SZ_EA_KIND_RESOURCE)), "res");
    EXPECT_EQ(ReadFile(StorePath(0, "/volume1/s/new", "KIVO:x")), "old layout");
    EXPECT_FALSE(FileExists(StorePath(0, "/volume1/s/new", "stale"))) << "the old-layout target is replaced";
    EXPECT_FALSE(FileExists(StorePath(1, "/volume1/s/old", SZ_EA_KIND_STREAM)));
    EXPECT_FALSE(FileExists(Dir(0, "/volume1/s/old")));
    // Into another folder: its side folder is made.
    kivo::test::Run("mkdir -p /volume1/s/sub");
    ASSERT_EQ(KIVOEARename("/volume1/s/new", "/volume1/s/sub/new", 2, nullptr), 0);
    EXPECT_EQ(ReadFile(StorePath(1, "/volume1/s/sub/new", SZ_EA_KIND_STREAM)), "stream");
    // Everything in the source's side folder has moved to sub, so the emptied folder is removed,
    // as after a removal.
    EXPECT_FALSE(FileExists("/volume1/s/@eaDir"));
}

}  // namespace
}  // namespace kivo::test
