/*
 * Checks mount queries, free space, folder sizes, folder creation, progress files and file system
 * names against real objects: ext and tmpfs mounts, disk images and folder trees. Mounts that
 * cannot be made here come from a replaced mount table, and the unmount tool from a script that
 * logs its arguments. The tests on mounted volumes share them for the whole suite, so files left
 * by one are there for the next, while the other fixtures rebuild their trees. Many failures
 * return a plain -1 or 0, so the library's error code is read right after the call.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "devroot.h"
#include "kivo_fs.h"
#include "kvlib_error.h"
#include "sdk/storage/fs/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;
namespace fs = std::filesystem;

namespace {

struct ListFree {
    void operator()(PKVLIBSZLIST p) const { KVLIBCSzListFree(p); }
};
using List = std::unique_ptr<KVLIBSZLIST, ListFree>;

// Push takes the pointer's address and can thus change it, so ownership passes to List only after
// the last push.
List MakeList(std::initializer_list<const char*> items)
{
    PKVLIBSZLIST p = KVLIBCSzListAlloc(1024);
    for (const char* s : items)
        KVLIBCSzListPush(&p, s);
    return List(p);
}

std::vector<std::string> Items(PKVLIBSZLIST p)
{
    std::vector<std::string> out;
    for (int i = 0; p && i < p->nItem; ++i)
        out.emplace_back(KVLIBCSzListGet(p, i));
    return out;
}

// Real volumes, mounted once for the whole program: ext4 and ext3 internal
// volumes, a read-only ext2 USB share (this kernel has no vfat), a tmpfs and
// a volume whose name begins with another's.
class MountedFs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vol1 = new MountedVolume("/volume1", "ext4", 16);
        vol2 = new MountedVolume("/volume2", "ext3", 16);
        vol10 = new MountedVolume("/volume10", "ext4", 16);
        usb = new MountedVolume("/volumeUSB1/usbshare", "ext2", 16, "ro");
        tmp = new MountedPseudo("/volume3", "tmpfs");
    }
    static void TearDownTestSuite()
    {
        delete tmp;
        delete usb;
        delete vol10;
        delete vol2;
        delete vol1;
    }
    // A fatal failure here keeps the test body from running, so a volume that did not mount is
    // reported as such and not as a string of wrong results.
    void SetUp() override
    {
        ASSERT_TRUE(vol1->ok() && vol2->ok() && vol10->ok() && usb->ok() && tmp->ok());
    }
    static MountedVolume *vol1, *vol2, *vol10, *usb;
    static MountedPseudo* tmp;
};
MountedVolume *MountedFs::vol1, *MountedFs::vol2, *MountedFs::vol10, *MountedFs::usb;
MountedPseudo* MountedFs::tmp;

TEST_F(MountedFs, RecordsOfRealMounts)
{
    // Two types are expected because the sources differ: ext2, ext3 and ext4 share one statfs
    // magic, so KIVOGetFSType cannot tell ext4 from ext3, while FSInfoGet can.
    const struct {
        const char* mp;
        int type;      // through FSInfoGet
        int magicType; // through KIVOGetFSType
        int access;
    } cases[] = {
        {"/volume1", FS_TYPE_EXT4, FS_TYPE_EXT3, FS_ACCESS_RW},
        {"/volume2", FS_TYPE_EXT3, FS_TYPE_EXT3, FS_ACCESS_RW},
        {"/volumeUSB1/usbshare", FS_TYPE_EXT3, FS_TYPE_EXT3, FS_ACCESS_RO},
        {"/volume3", FS_TYPE_EXT3, FS_TYPE_EXT3, FS_ACCESS_RW},  // tmpfs counts as ext3
    };
    for (const auto& c : cases) {
        PFS_INFO info = nullptr;
        ASSERT_EQ(FSInfoGet(c.mp, &info), 1) << c.mp;
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->szMountPoint, c.mp);
        EXPECT_EQ(info->fsType, c.type) << c.mp;
        EXPECT_EQ(info->access, c.access) << c.mp;
        struct statfs sfs;
        ASSERT_EQ(statfs(c.mp, &sfs), 0);
        EXPECT_EQ(info->ullTotal, static_cast<unsigned long long>(sfs.f_blocks) * sfs.f_bsize);
        EXPECT_EQ(info->ullAvail, static_cast<unsigned long long>(sfs.f_bavail) * sfs.f_bsize);
        EXPECT_EQ(KIVOGetFSType(c.mp, 0), c.magicType) << c.mp;
        FSInfoFree(info);
    }
    PFS_INFO info = nullptr;
    EXPECT_EQ(FSInfoGet("/volume1", &info), 1);
    EXPECT_STREQ(info->szDevice, vol1->devPath().c_str());
    FSInfoFree(info);
}

TEST_F(MountedFs, FolderOnAVolumeIsNoMountPoint)
{
    fs::create_directories("/volume1/share");
    // A made-up non-null pointer shows that the call itself clears the output when it returns 0,
    // the answer for an existing folder that is no mount point; -1 is for bad arguments.
    PFS_INFO info = reinterpret_cast<PFS_INFO>(0x1);
    EXPECT_EQ(FSInfoGet("/volume1/share", &info), 0);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(FSInfoGet(nullptr, &info), -1);

    List list = MakeList({"/volume2", "/nowhere", "/volume1", "/volumeUSB1/usbshare"});
    PFS_INFO* slots = nullptr;
    // The result counts the mounts found, 3, not the slots, 4. Slots follow the list's order, and
    // /nowhere leaves a null in slot 1.
    ASSERT_EQ(FSInfoGetAll(list.get(), &slots), 3);
    ASSERT_NE(slots, nullptr);
    EXPECT_STREQ(slots[0]->szMountPoint, "/volume2");
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_STREQ(slots[2]->szMountPoint, "/volume1");
    EXPECT_EQ(slots[3]->access, FS_ACCESS_RO);
    // Runs over the list's four entries, not the three found, or the last record would leak;
    // FSInfoFree must therefore accept the null slot. The array itself is the caller's to free as
    // well.
    for (int i = 0; i < 4; ++i)
        FSInfoFree(slots[i]);
    free(slots);
}

TEST_F(MountedFs, LastMountOnAPointWins)
{
    // The mount table now has two lines for /volume2. The later one covers the earlier, so a
    // search that stopped at the first match would return the hidden ext3 device.
    MountedPseudo over("/volume2", "tmpfs");
    ASSERT_TRUE(over.ok());
    PFS_INFO info = nullptr;
    ASSERT_EQ(FSInfoGet("/volume2", &info), 1);
    EXPECT_STREQ(info->szDevice, "none");
    FSInfoFree(info);
}

TEST_F(MountedFs, FreeSpaceOfASmallVolume)
{
    const unsigned long long before = KIVOFSGetFSAvailSize("/volume1");
    ASSERT_GT(before, 0ULL);
    EXPECT_LT(before, 16ULL << 20);
    WriteFile("/volume1/fill", std::string(4 << 20, 'x'));
    sync();
    const unsigned long long after = KIVOFSGetFSAvailSize("/volume1");
    // Free space must drop by 4 MiB, with 64 KiB of tolerance. The bound is one-sided because
    // metadata may take further blocks.
    EXPECT_LE(after + (4ULL << 20), before + (64ULL << 10));
    RemoveAll("/volume1/fill");
    EXPECT_EQ(KIVOFSGetFSAvailSize("/no/such/path"), 0ULL);
    EXPECT_EQ(KIVOFSGetFSAvailSize(nullptr), 0ULL);
}

TEST_F(MountedFs, TypeOfAMissingPathFallsBackToTheWorkingFolder)
{
    const auto cwd = fs::current_path();
    fs::current_path("/proc");  // no type of the table
    EXPECT_EQ(KIVOGetFSType("/no/such/path", 1), -1);
    // With a second argument of 1, a missing or null path is replaced by the working folder, here
    // tmpfs, which counts as ext3. With 0 the same paths give -1.
    fs::current_path("/volume3");
    EXPECT_EQ(KIVOGetFSType("/no/such/path", 1), FS_TYPE_EXT3);
    EXPECT_EQ(KIVOGetFSType(nullptr, 1), FS_TYPE_EXT3);
    EXPECT_EQ(KIVOGetFSType("/no/such/path", 0), -1);
    EXPECT_EQ(KIVOGetFSType(nullptr, 0), -1);
    fs::current_path(cwd);
}

TEST_F(MountedFs, MountPointTests)
{
    MountedPseudo below("/volume2/usb/x", "tmpfs");
    ASSERT_TRUE(below.ok());
    // A path passes if it is a mount point or has one below it, compared by whole names and
    // ignoring a final slash. /volume2/usb passes because of /volume2/usb/x, but /volume2/us and
    // /volume are mere text prefixes and give 0.
    const struct {
        const char* path;
        int result;
    } cases[] = {
        {"/volume1", 1}, {"/volume1/", 1}, {"/volume10", 1}, {"/volume2/usb", 1}, {"/volume2/usb/", 1},
        {"/volume", 0},  {"/volume1/share", 0}, {"/volumeUSB1", 1}, {"/volume2/us", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KIVOFSHasMountPoint(c.path), c.result) << c.path;
    EXPECT_EQ(KIVOFSHasMountPoint(nullptr), -1);
}

TEST_F(MountedFs, PathEnumFilters)
{
    FS_PATH_FILTER rw = {"/volume", FS_PATH_RW};
    List list = MakeList({});
    // The enumeration takes the list pointer's address and could replace it. Ownership is released
    // for the call, and the pointer, possibly a new one, is handed back afterwards.
    PKVLIBSZLIST p = list.release();
    ASSERT_EQ(KIVOFSPathEnum(&rw, &p), 0);
    list.reset(p);
    const auto got = Items(list.get());
    for (const char* want : {"/volume1", "/volume2", "/volume10", "/volume3"})
        EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want;
    EXPECT_EQ(std::find(got.begin(), got.end(), "/volumeUSB1/usbshare"), got.end());

    FS_PATH_FILTER ro = {"/volume1", FS_PATH_RO};
    p = list.release();
    KVLIBCSzListRemoveAll(p);
    ASSERT_EQ(KIVOFSPathEnum(&ro, &p), 0);
    list.reset(p);
    EXPECT_TRUE(Items(list.get()).empty());

    // A plain prefix: /volume1 admits /volume10 as well.
    FS_PATH_FILTER any = {"/volume1", 0};
    p = list.release();
    ASSERT_EQ(KIVOFSPathEnum(&any, &p), 0);
    list.reset(p);
    EXPECT_EQ(Items(list.get()), (std::vector<std::string>{"/volume1", "/volume10"}));
    EXPECT_EQ(KIVOFSPathEnum(nullptr, nullptr), -1);
}

TEST_F(MountedFs, DeviceOfAVolumePath)
{
    fs::create_directories("/volume10/share/x");
    fs::create_directories("/volume1/share");
    // Paths are resolved before the lookup, so the .. steps lead from /volume1 to /volume10, and
    // whole names are compared, or /volume10/share/x would match /volume1. A /dev path comes back
    // unchanged.
    const struct {
        const char* path;
        std::string dev;
    } cases[] = {
        {"/volume10/share/x", vol10->devPath()},  // not /volume1's
        {"/volume1/share", vol1->devPath()},
        {"/volume1", vol1->devPath()},
        {"/volume1/share/../../volume10", vol10->devPath()},
        {"/dev/sdz5", "/dev/sdz5"},
    };
    for (const auto& c : cases) {
        char dev[64] = "";
        EXPECT_EQ(KIVOFSVolPathToDevPath(c.path, dev, sizeof dev), 0) << c.path;
        EXPECT_EQ(std::string(dev), c.dev) << c.path;
    }
    char dev[64];
    EXPECT_EQ(KIVOFSVolPathToDevPath("/etc", dev, sizeof dev), -1);
    EXPECT_EQ(KIVOFSVolPathToDevPath("/no/such", dev, sizeof dev), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SYSTEM_CALL);
    char tiny[6];
    EXPECT_EQ(KIVOFSVolPathToDevPath("/volume1", tiny, sizeof tiny), -1);
    EXPECT_EQ(KIVOFSVolPathToDevPath("/volume1", dev, 0), -1);
    EXPECT_EQ(KIVOFSGetExtType("/volume1/share"), FS_TYPE_EXT4);
    EXPECT_EQ(KIVOFSGetExtType("/volume2"), FS_TYPE_EXT3);
    EXPECT_EQ(KIVOFSGetExtType("/etc"), -1);
}

TEST(ExtType, SuperBlocksOfRealImages)
{
    // The numbers are the ids that IdsByName lists: 3 for ext4 and 2 for ext3. An ext2 image
    // counts as ext3, and vfat, which has no ext super block, gives -1.
    const struct {
        const char* mkfs;
        int type;
    } cases[] = {{"mkfs.ext4 -q -F", 3}, {"mkfs.ext3 -q -F", 2}, {"mkfs.ext2 -q -F", 2}, {"mkfs.vfat", -1}};
    for (const auto& c : cases) {
        MakeDiskImage("/tmp/ext.img", 8);
        ASSERT_EQ(kivo::test::Run(std::string(c.mkfs) + " /tmp/ext.img >/dev/null 2>&1"), 0) << c.mkfs;
        EXPECT_EQ(KIVOFSGetExtTypeByDev("/tmp/ext.img"), c.type) << c.mkfs;
    }
    // The ext super block is the 1024 bytes from offset 1024. A file of 1100 bytes ends 76 bytes
    // into it, so the read comes up short.
    WriteFile("/tmp/short.img", std::string(1100, '\0'));
    EXPECT_EQ(KIVOFSGetExtTypeByDev("/tmp/short.img"), -1);
    EXPECT_EQ(KIVOFSGetExtTypeByDev("/tmp/none.img"), -1);
    EXPECT_EQ(KIVOFSGetExtTypeByDev(nullptr), -1);
}

TEST(Rs2Fs, MarkerInTheReiserfsSuperBlock)
{
    // 128 sectors of 512 bytes reach offset 65536, where the super block starts; the extra sector
    // holds it. The marker sits 52 bytes in.
    std::string img(128 * 512 + 512, '\0');
    std::memcpy(&img[65536 + 52], "KiVoRs2Fs", 9);
    WriteFile("/dev/sdy1", img);
    EXPECT_EQ(KIVOFSIsRs2Fs("/dev/sdy1"), 1);
    EXPECT_EQ(KIVOFSIsRs2Fs("sdy1"), 1);
    // Offset 60 is the last of the nine marker characters, which start at 52, so a comparison that
    // stopped early would still say 1.
    img[65536 + 60] = 'X';
    WriteFile("/dev/sdy1", img);
    EXPECT_EQ(KIVOFSIsRs2Fs("/dev/sdy1"), 0);
    WriteFile("/dev/sdy1", std::string(4096, '\0'));
    // The file ends long before offset 65536, and that is reported as 10, so callers have to
    // compare with 1 and not test for non-zero.
    EXPECT_EQ(KIVOFSIsRs2Fs("/dev/sdy1"), 10);
    EXPECT_EQ(KIVOFSIsRs2Fs(nullptr), 0);
    RemoveAll("/dev/sdy1");
}

// A tree with hidden names, links to files and folders and a link loop.
class DirTree : public ::testing::Test {
protected:
    // The hidden files, the file behind the folder link and the visible files differ in size, so
    // one counted by mistake shows in the total. The named pipe must not be opened for reading,
    // since that could block.
    void SetUp() override
    {
        RemoveAll(root);
        WriteFile(root + "/a", std::string(100, 'a'));
        WriteFile(root + "/sub/b", std::string(20, 'b'));
        WriteFile(root + "/sub/deeper/c", std::string(3, 'c'));
        WriteFile(root + "/.profile", std::string(1000, 'p'));
        WriteFile(root + "/.hidden/big", std::string(5000, 'h'));
        WriteFile(root + "/sub/.dot", std::string(7000, 'd'));
        WriteFile("/tmp/outside/big", std::string(9000, 'o'));
        symlink("a", (root + "/link-to-a").c_str());                       // counts 100
        symlink("..", (root + "/sub/loop").c_str());                       // never followed
        symlink("/tmp/outside", (root + "/link-to-outside").c_str());      // never followed
        symlink("missing", (root + "/dangling").c_str());
        mkfifo((root + "/fifo").c_str(), 0644);
    }
    void TearDown() override { RemoveAll(root); }
    const std::string root = "/tmp/tree";
};

TEST_F(DirTree, FullSizeCountsRegularFilesOnceAndFollowsNoFolderLink)
{
    const auto cwd = fs::current_path();
    // 223 bytes: a, b and c, and a once more through link-to-a. Under /sub just b and c count, 23.
    EXPECT_EQ(KIVOFSGetFullDirSize(root.c_str()), 100ULL + 20 + 3 + 100);
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_EQ(KIVOFSGetFullDirSize((root + "/sub").c_str()), 23ULL);
}

TEST_F(DirTree, FullSizeErrors)
{
    const struct {
        const char* path;
        int code;
    } cases[] = {{nullptr, ERR_BAD_PARAMETERS}, {"", ERR_BAD_PARAMETERS},
                 {"/tmp/tree/a", 0xBE00},        {"/tmp/tree/none", 0xBE00}};
    for (const auto& c : cases) {
        // The size is 0 for an error as for an empty folder, so the code makes the difference. It
        // is reset first, or the previous case's code could pass for this one's.
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOFSGetFullDirSize(c.path), 0ULL);
        EXPECT_EQ(KVLIBCErrGet(), c.code) << (c.path ? c.path : "NULL");
    }
}

TEST_F(DirTree, DiskUsageThroughDu)
{
    std::string out;
    ASSERT_EQ(kivo::test::Run("/usr/bin/du -slk /tmp/tree", &out), 0);
    // du -k prints kibibytes, hence the shift by 10. stoull reads the leading number and stops at
    // the tab before the path.
    EXPECT_EQ(KIVOFSGetDirSize(root.c_str()), std::stoull(out) << 10);
    // A name the shell would read as several words or commands stays one path.
    const std::string odd = "/tmp/tree/sp ace;touch /tmp/owned";
    WriteFile(odd + "/f", std::string(10000, 'x'));
    ASSERT_EQ(kivo::test::Run("/usr/bin/du -slk '" + odd + "'", &out), 0);
    EXPECT_EQ(KIVOFSGetDirSize(odd.c_str()), std::stoull(out) << 10);
    EXPECT_FALSE(FileExists("/tmp/owned"));
    EXPECT_EQ(KIVOFSGetDirSize("/tmp/tree/none"), 0ULL);
    EXPECT_EQ(KIVOFSGetDirSize(nullptr), 0ULL);
    // A relative name that begins with '-' is a folder, not an option of du:
    // as an option "-s" would measure the working folder instead.
    WriteFile("/tmp/dash/-s/f", std::string(40000, 'x'));
    WriteFile("/tmp/dash/big", std::string(400000, 'x'));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/tmp/dash"), 0);
    const unsigned long long dash = KIVOFSGetDirSize("-s");
    ASSERT_EQ(kivo::test::Run("cd /tmp/dash && /usr/bin/du -slk -- -s", &out), 0);
    EXPECT_EQ(dash, std::stoull(out) << 10);
    EXPECT_EQ(KIVOFSGetDirSize("--version"), 0ULL) << "a name that is no folder measures nothing";
    ASSERT_EQ(chdir(cwd), 0);
}

class MkdirP : public ::testing::Test {
protected:
    void SetUp() override { RemoveAll("/tmp/mk"); fs::create_directories("/tmp/mk"); }
    void TearDown() override { RemoveAll("/tmp/mk"); RemoveAll("/tmp/elsewhere"); }
};

TEST_F(MkdirP, CreatesEveryMissingFolderWithModeAndOwner)
{
    char path[] = "/tmp/mk/a/b/c/";
    char* pos = nullptr;
    ASSERT_EQ(KIVOFSMkdirP(path, &pos, 0, 1234, -1, 0750), 0);
    EXPECT_EQ(pos, path + std::strlen(path) - 1);  // the trailing '/'
    for (const char* d : {"/tmp/mk/a", "/tmp/mk/a/b", "/tmp/mk/a/b/c"}) {
        struct stat st;
        ASSERT_EQ(stat(d, &st), 0) << d;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0750U) << d;
        EXPECT_EQ(st.st_uid, 1234U) << d;
        EXPECT_EQ(st.st_gid, getegid()) << d;
    }
    struct stat st;
    stat("/tmp/mk", &st);
    EXPECT_EQ(st.st_uid, 0U);  // existing folders keep their owner
    char again[] = "/tmp/mk/a/b";
    EXPECT_EQ(KIVOFSMkdirP(again, &pos, 0, -1, -1, -1), 0);
    EXPECT_EQ(*pos, '\0');
}

// Callers that pass -1 for owner and mode get folders of the process's own
// with mode 0777 under its umask.
TEST_F(MkdirP, MinusOneKeepsTheOwnerAndMeans0777)
{
    // With the umask at 0 the mode shows unmasked, 0777; under 022 the same call gives 0777 & ~022
    // = 0755.
    const mode_t old = umask(0);
    char path[] = "/tmp/mk/x/y";
    const int r = KIVOFSMkdirP(path, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), -1);
    umask(022);
    char other[] = "/tmp/mk/z";
    EXPECT_EQ(KIVOFSMkdirP(other, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), -1), 0);
    // Restored before the first assertion that can leave the test, since the umask belongs to the
    // whole process. That is why r is checked only below.
    umask(old);
    ASSERT_EQ(r, 0);
    for (const char* d : {"/tmp/mk/x", "/tmp/mk/x/y"}) {
        struct stat st;
        ASSERT_EQ(stat(d, &st), 0) << d;
        EXPECT_EQ(st.st_mode & 07777, 0777U) << d;
        EXPECT_EQ(st.st_uid, geteuid()) << d;
        EXPECT_EQ(st.st_gid, getegid()) << d;
    }
    struct stat st;
    ASSERT_EQ(stat("/tmp/mk/z", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755U);
}

TEST_F(MkdirP, FileInTheWay)
{
    WriteFile("/tmp/mk/a/b", "file");
    char path[] = "/tmp/mk/a/b/c";
    char* pos = nullptr;
    EXPECT_EQ(KIVOFSMkdirP(path, &pos, 0, -1, -1, -1), -1);
    EXPECT_EQ(KVLIBCErrGet(), 0xA100);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(pos, path + std::strlen("/tmp/mk/a/b"));
    EXPECT_EQ(ReadFile("/tmp/mk/a/b"), "file");

    char last[] = "/tmp/mk/a/b";
    // A file as the last name gives EEXIST and another code: nothing is wanted below it, but it is
    // not the folder asked for.
    EXPECT_EQ(KIVOFSMkdirP(last, &pos, 0, -1, -1, -1), -1);
    EXPECT_EQ(KVLIBCErrGet(), 0x0800);
    EXPECT_EQ(errno, EEXIST);

    // With 1 the file b is replaced by a folder and its content is lost, so this has to follow the
    // check on the content.
    EXPECT_EQ(KIVOFSMkdirP(path, &pos, 1, -1, -1, -1), 0);
    EXPECT_TRUE(fs::is_directory("/tmp/mk/a/b/c"));

    char* none = nullptr;
    EXPECT_EQ(KIVOFSMkdirP(nullptr, &none, 0, -1, -1, -1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOFSMkdirP("", &none, 0, -1, -1, -1), -1);
}

TEST_F(MkdirP, PlantedLinkIsNotFollowed)
{
    fs::create_directories("/tmp/elsewhere");
    symlink("/tmp/elsewhere", "/tmp/mk/user");
    // The owner of the link decides: user 1000's is not followed, whereas the root-owned one
    // further down is.
    lchown("/tmp/mk/user", 1000, 1000);  // planted by a user
    char path[] = "/tmp/mk/user/new";
    EXPECT_EQ(KIVOFSMkdirP(path, nullptr, 0, 0, 0, 0777), -1);
    EXPECT_FALSE(FileExists("/tmp/elsewhere/new"));
    EXPECT_EQ(KIVOFSMkdirP(path, nullptr, 1, 0, 0, 0777), 0);
    EXPECT_FALSE(FileExists("/tmp/elsewhere/new"));
    // symlink_status looks at the entry itself; a plain is_directory on the path would follow a
    // remaining link and pass.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status("/tmp/mk/user")));

    // The system's own links (root's) still lead where they point.
    symlink("/tmp/elsewhere", "/tmp/mk/service");
    char through[] = "/tmp/mk/service/data";
    EXPECT_EQ(KIVOFSMkdirP(through, nullptr, 0, -1, -1, -1), 0);
    EXPECT_TRUE(fs::is_directory("/tmp/elsewhere/data"));
}

TEST(FsProgress, DeviceTokens)
{
    // A token becomes part of a file name, so it holds no slash: /dev/ or a leading slash goes,
    // and the other slashes turn into dots. /tmp/../etc/x gives tmp, four dots, then etc.x.
    const struct {
        const char* dev;
        const char* token;
    } cases[] = {{"/dev/md2", "md2"}, {"/dev/vg1/volume_1", "vg1.volume_1"}, {"md3", "md3"},
                 {"/tmp/../etc/x", "tmp....etc.x"}};
    for (const auto& c : cases)
        EXPECT_EQ(kivo::storage::DeviceToken(c.dev), c.token);
    EXPECT_EQ(kivo::storage::DeviceToken("/dev/" + std::string(300, 'a')).size(), 127U);
}

TEST(FsProgress, FormattingProgress)
{
    // 0/0 is accepted, so callers that work out a share must guard against dividing by 0. Content
    // without two numbers and a slash fails with one and the same code.
    const struct {
        const char* content;
        int result;
        unsigned long long done, total;
        int code;
    } cases[] = {{"12/100\n", 0, 12, 100, 0}, {"0/0", 0, 0, 0, 0}, {"12\n", -1, 0, 0, 0x8100},
                 {"", -1, 0, 0, 0x8100}, {"a/b", -1, 0, 0, 0x8100}};
    for (const auto& c : cases) {
        WriteFile("/tmp/mkfs.progress.vg1.volume_1", c.content);
        unsigned long long done = 99, total = 99;
        EXPECT_EQ(KIVOFSMkfsStatusGet("/dev/vg1/volume_1", &done, &total), c.result) << c.content;
        if (c.result == 0) {
            EXPECT_EQ(done, c.done);
            EXPECT_EQ(total, c.total);
        } else {
            EXPECT_EQ(KVLIBCErrGet(), c.code);
        }
    }
    RemoveAll("/tmp/mkfs.progress.vg1.volume_1");
    unsigned long long d, t;
    EXPECT_EQ(KIVOFSMkfsStatusGet("/dev/vg1/volume_1", &d, &t), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_SUCH_FILE);
    EXPECT_EQ(KIVOFSMkfsStatusGet(nullptr, &d, &t), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(FsProgress, ExpansionProgress)
{
    // A running expansion: its progress file is read at once.
    kivo::test::Run("cp /usr/bin/sleep /tmp/resize2fs");
    // A copy of sleep under the name resize2fs makes an expansion seem to run. Its process number
    // is kept so that it can be ended below.
    kivo::test::Run("/tmp/resize2fs 30 >/dev/null 2>&1 & echo $! > /tmp/resize2fs.pid");
    WriteFile("/tmp/resize2fs.progress.md2", "42.5\n");
    float pct = -1;
    EXPECT_EQ(KIVOFSExpandProgress("/dev/md2", &pct), 0);
    EXPECT_FLOAT_EQ(pct, 42.5f);
    WriteFile("/tmp/resize2fs.progress.md2", "");
    EXPECT_EQ(KIVOFSExpandProgress("/dev/md2", &pct), 0);
    EXPECT_FLOAT_EQ(pct, 0.0f);
    kivo::test::Run("kill $(cat /tmp/resize2fs.pid); sleep 0.2");

    // None runs: a few attempts, then failure with 0.
    pct = -1;
    // The progress file still exists, so the failure comes from the missing process alone.
    EXPECT_EQ(KIVOFSExpandProgress("/dev/md2", &pct), -1);
    EXPECT_FLOAT_EQ(pct, 0.0f);
    EXPECT_EQ(KIVOFSExpandProgress(nullptr, &pct), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(FsNames, IdsByName)
{
    const struct {
        const char* name;
        int id;
    } cases[] = {{"reiserfs", 0}, {"vfat", 1}, {"ext3", 2}, {"ext4", 3}, {"ntfs", 4}, {"cifs", 5},
                 {"hfsplus", 6}, {"iso9660", 7}, {"udf", 8}, {"ext2", -1}, {"EXT4", -1}, {"", -1}, {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(KIVOFSGetFSIdByName(c.name), c.id) << (c.name ? c.name : "NULL");
    ClearSyslog();
    KIVOFSGetFSIdByName("zfs");
    EXPECT_TRUE(SyslogContains("zfs is not valid file system name."));
}

// Remote and optical mounts, which this machine cannot make, come from a
// mount table bound over the process's own.
TEST(IsoRemoteUnmount, RemovesOnlyRemoteAndOpticalMountsBelowThePath)
{
    InstallFake("/usr/kivo/bin/kivomount", "echo \"$@\" >> /tmp/fake.kivomount.args\nexit 0");
    const std::string table =
        "/dev/md2 /volume1 ext4 rw 0 0\n"
        "//srv/share /volume1/remote cifs rw 0 0\n"
        "/dev/sr0 /volume1/cd iso9660 ro 0 0\n"
        "/dev/sr1 /volume1/cd/dvd udf ro 0 0\n"
        "//srv/x /volume10/remote cifs rw 0 0\n"
        "/dev/sdq1 /volume1/ntfs ntfs rw 0 0\n"
        "none /volume1/aufs/cd iso9660 ro 0 0\n"
        "/dev/sr2 /volume1/sp\\040ace iso9660 ro 0 0\n";
    ProcFileBind mounts("/proc/self/mounts", table);
    ASSERT_TRUE(mounts.ok());
    // A mask bit is 1 shifted by the type's id: 0x1a0 is cifs 0x20, iso9660 0x80 and udf 0x100.
    // Mode 1 reaches the mounts below the path, mode 0 just the path itself. /volume10/remote
    // stays, as it is not below /volume1, and \040 in the table is an octal space.
    const struct {
        const char* path;
        int mask, mode;
        std::vector<std::string> removed;
    } cases[] = {
        {"/volume1/", 0x1a0, 1,
         {"--remove /volume1/remote", "--remove /volume1/cd", "--remove /volume1/cd/dvd", "--remove /volume1/aufs/cd",
          "--remove /volume1/sp ace"}},
        {"/volume1/cd", 0x1a0, 0, {"--remove /volume1/cd"}},
        {"/volume1/cd", 0x100, 1, {"--remove /volume1/cd/dvd"}},
        {"/volume1", 0x10, 1, {}},  // ntfs is not removed here
        {"/volume1", 0x0, 1, {}},
    };
    for (const auto& c : cases) {
        // Clears the log so that a case sees its own calls; a case that removes nothing leaves no
        // log behind, which must read as empty.
        RemoveAll("/tmp/fake.kivomount.args");
        EXPECT_EQ(KIVOFSIsoRemoteUnmount(c.path, c.mask, c.mode), 0) << c.path;
        EXPECT_EQ(ReadFakeArgs("kivomount"), c.removed) << c.path << " " << c.mask;
    }
    InstallFake("/usr/kivo/bin/kivomount", "echo \"$@\" >> /tmp/fake.kivomount.args\nexit 3");
    RemoveAll("/tmp/fake.kivomount.args");
    EXPECT_EQ(KIVOFSIsoRemoteUnmount("/volume1", 0x20, 1), -1);
    EXPECT_EQ(ReadFakeArgs("kivomount").size(), 1U);  // stops at the first failure
    EXPECT_EQ(KIVOFSIsoRemoteUnmount(nullptr, 0x20, 1), -1);

    // Enumerations skip aufs lines; this one does not.
    PKVLIBSZLIST p = KVLIBCSzListAlloc(512);
    ASSERT_EQ(KIVOFSPathEnum(nullptr, &p), 0);
    EXPECT_EQ(Items(p).size(), 8U);
    KVLIBCSzListFree(p);
}

TEST(FsNames, TypesOfStatfsMagics)
{
    const struct {
        unsigned long magic;
        int id;
    } cases[] = {{0x25521814, 0}, {0x4D44, 1},     {0xEF53, 2},     {0x6969, 2},     {0x01021994, 2},
                 {0x5346544E, 4}, {0x65735546, 4}, {0xFF534D42, 5}, {0x482B, 6},     {0x9660, 7},
                 {0x15013346, 8}, {0x9123683E, -1}, {0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(kivo::storage::FsTypeFromMagic(c.magic), c.id) << std::hex << c.magic;
    // The bit is 1 shifted by the id: udf is 8, giving 0x100. An unknown name gives 0 and so
    // matches no mask.
    EXPECT_EQ(kivo::storage::FsTypeBit("udf"), 0x100);
    EXPECT_EQ(kivo::storage::FsTypeBit("cifs"), 0x20);
    EXPECT_EQ(kivo::storage::FsTypeBit("aufs"), 0);
}

TEST(MountLine, Parse)
{
    kivo::storage::MountEntry e;
    // \040 is octal for 32, a space, and has to be escaped in the line because blanks separate the
    // fields.
    ASSERT_TRUE(kivo::storage::ParseMountLine("/dev/sda1 /mnt/a\\040b ext4 rw,relatime 0 0\n", &e));
    EXPECT_EQ(e.fsname, "/dev/sda1");
    EXPECT_EQ(e.dir, "/mnt/a b");
    EXPECT_EQ(e.type, "ext4");
    EXPECT_EQ(e.opts, "rw,relatime");
    // \134 is octal for 92, a backslash. Four fields are enough; the two numbers at the end may be
    // absent.
    ASSERT_TRUE(kivo::storage::ParseMountLine("x /a\\134 t o", &e));
    EXPECT_EQ(e.dir, "/a\\");
    EXPECT_TRUE(kivo::storage::ParseMountLine("x /a\\9 t o", &e));
    EXPECT_EQ(e.dir, "/a\\9");
    EXPECT_FALSE(kivo::storage::ParseMountLine("only three fields", &e));
    EXPECT_FALSE(kivo::storage::ParseMountLine("", &e));
}

}  // namespace
