// The copy engine onto a real FAT file system, which only the VM's kernel
// can mount: a USB disk at the device's mount point, fed from an internal
// ext4 volume. The kernel, not the engine, decides what FAT keeps of names,
// modes, owners and times, so what arrives is read back from the disk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "devroot.h"
#include "kivo_cxx/raii.h"
#include "kivo_backup.h"
#include "kivo_copy.h"
#include "kivo_fs.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

using namespace kivo::test;
namespace fs = std::filesystem;

namespace {

const char kUsb[] = "/volumeUSB1/usbshare1";

// Every path under root, relative to it, folders included.
std::set<std::string> Tree(const std::string& root)
{
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.insert(fs::relative(it->path(), root).string());
    return out;
}

struct stat Stat(const std::string& p)
{
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st;
}

void SetTimes(const std::string& p, time_t at, time_t mt, long mns)
{
    const struct timespec ts[2] = {{at, 0}, {mt, mns}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
}

class CopyVm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        internal = new MountedVolume("/volume1", "ext4", 64);
        usb = new MountedVolume(kUsb, "vfat", 32);
    }
    static void TearDownTestSuite()
    {
        delete usb;
        delete internal;
    }
    void SetUp() override
    {
        ASSERT_TRUE(internal->ok()) << "no ext4 volume";
        ASSERT_TRUE(usb->ok()) << "no FAT disk";
        ASSERT_EQ(KIVOGetFSType(kUsb, 0), FS_TYPE_VFAT);
        kivo::test::Run(std::string("rm -rf /volume1/* ") + kUsb + "/*");
    }
    static MountedVolume* internal;
    static MountedVolume* usb;
};
MountedVolume* CopyVm::internal = nullptr;
MountedVolume* CopyVm::usb = nullptr;

TEST_F(CopyVm, ReservedCharactersArriveUnderTheReplacedNames)
{
    // Source name (under /volume1/ph:oto) -> the name FAT gets.
    const struct {
        const char *src, *dst, *data;
    } files[] = {
        {"a:b?.txt", "a-b-.txt", "colon and question mark"},
        {"x<y>z|w\"q*.dat", "x-y-z-w-q-.dat", "angle brackets, bar, quote, star"},
        {"back\\slash", "back-slash", "backslash"},
        {"line\nfeed\r", "line-feed-", "control characters"},
        {"dir:1/in?.txt", "dir-1/in-.txt", "inside a renamed folder"},
        {"plain.txt", "plain.txt", "nothing to replace"},
    };
    std::set<std::string> want;
    for (const auto& f : files) {
        WriteFile(std::string("/volume1/ph:oto/") + f.src, f.data);
        want.insert(f.dst);
    }
    want.insert("dir-1");
    // Large enough to pass the in-kernel copy and the 1 MiB steps.
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    WriteFile("/volume1/ph:oto/dir:1/big|data", big);
    want.insert("dir-1/big-data");

    KIVOCOPYREPORT rep;
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/ph:oto", (std::string(kUsb) + "/ph:oto").c_str(), nullptr, &rep),
              0)
        << std::hex << KVLIBCErrGet();
    EXPECT_EQ(rep.cFailed, 0u);
    EXPECT_EQ(rep.cKept, 0u);
    const std::string dst = std::string(kUsb) + "/ph-oto/";
    EXPECT_FALSE(FileExists(std::string(kUsb) + "/ph:oto"));
    EXPECT_EQ(Tree(dst), want);
    for (const auto& f : files)
        EXPECT_EQ(ReadFile(dst + f.dst), f.data) << f.dst;
    EXPECT_TRUE(ReadFile(dst + "dir-1/big-data") == big) << "the large file differs";

    // The external move, the road of service data onto a USB disk: the
    // names are replaced alike and the source goes once all is there.
    ASSERT_EQ(KIVOCopyDirMoveToExternal("/volume1/ph:oto", (std::string(kUsb) + "/moved").c_str(), 0, nullptr), 0)
        << std::hex << KVLIBCErrGet();
    EXPECT_EQ(Tree(std::string(kUsb) + "/moved"), want);
    EXPECT_EQ(ReadFile(std::string(kUsb) + "/moved/dir-1/in-.txt"), "inside a renamed folder");
    EXPECT_FALSE(FileExists("/volume1/ph:oto"));
}

TEST_F(CopyVm, FileTooLargeForFatIsRefusedAndItsMoveKeepsTheSource)
{
    WriteFile("/volume1/big/small.txt", "small");
    MustRun("truncate -s 4294967296 /volume1/big/huge.bin");
    const std::string huge = std::string(kUsb) + "/huge.bin";

    // Refused for FAT's limit before the room on this 32 MiB disk is asked.
    EXPECT_EQ(KIVOFileCopy("/volume1/big/huge.bin", huge.c_str(), nullptr, -1, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_FILE_TOO_LARGE);
    EXPECT_FALSE(FileExists(huge)) << "no empty file is left on the disk";

    // In a tree the file is skipped, and said to be.
    KIVOCOPYREPORT rep;
    const std::string tree = std::string(kUsb) + "/big";
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/big", tree.c_str(), nullptr, &rep), 0);
    EXPECT_EQ(rep.cFailed, 1u);
    EXPECT_EQ(Tree(tree), (std::set<std::string>{"small.txt"}));
    RemoveAll(tree);

    // The move that holds it fails and keeps its whole source; nothing is
    // left on the disk, staging folder included.
    EXPECT_EQ(KIVOCopyDirMoveToExternal("/volume1/big", tree.c_str(), 0, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_COPY_FAILED);
    EXPECT_EQ(Tree("/volume1/big"), (std::set<std::string>{"huge.bin", "small.txt"}));
    EXPECT_EQ(Stat("/volume1/big/huge.bin").st_size, 4294967296LL);
    EXPECT_EQ(ReadFile("/volume1/big/small.txt"), "small");
    EXPECT_FALSE(FileExists(tree));
    EXPECT_TRUE(Tree(std::string(kUsb) + "/@tmp").empty());
}

TEST_F(CopyVm, FatKeepsTimesToTwoSecondsAndNoOwner)
{
    WriteFile("/volume1/t/rw.txt", "writable", 0640);
    WriteFile("/volume1/t/ro.txt", "read-only", 0444);
    WriteFile("/volume1/t/sub/f", "f");
    for (const char* p : {"/volume1/t/rw.txt", "/volume1/t/ro.txt", "/volume1/t/sub/f"})
        ASSERT_EQ(lchown(p, 1234, 1234), 0);
    // Odd seconds with a fraction: FAT stores modification times in 2 s steps.
    SetTimes("/volume1/t/rw.txt", 1600000000, 1500000001, 700000000);
    SetTimes("/volume1/t/ro.txt", 1600000000, 1500000003, 0);
    SetTimes("/volume1/t/sub", 1600000000, 1400000005, 0);
    SetTimes("/volume1/t", 1600000000, 1300000007, 0);

    ClearSyslog();
    const std::string dst = std::string(kUsb) + "/t";
    ASSERT_EQ(KIVOFileCopyDirectory("/volume1/t", dst.c_str(), nullptr), 0) << std::hex << KVLIBCErrGet();
    // Folders get their times after their files are written.
    const struct {
        const char* path;
        time_t mtime;
    } times[] = {{"/rw.txt", 1500000000}, {"/ro.txt", 1500000002}, {"/sub", 1400000004}, {"", 1300000006}};
    for (const auto& t : times) {
        const struct stat st = Stat(dst + t.path);
        EXPECT_EQ(st.st_mtim.tv_sec, t.mtime) << dst + t.path;
        EXPECT_EQ(st.st_mtim.tv_nsec, 0) << dst + t.path;
    }
    // FAT has no owners: the mount's stay, and the engine does not try.
    for (const char* p : {"/rw.txt", "/ro.txt", "/sub/f"}) {
        const struct stat st = Stat(dst + p);
        EXPECT_EQ(st.st_uid, 0u) << p;
        EXPECT_EQ(st.st_gid, 0u) << p;
    }
    EXPECT_FALSE(SyslogContains("failed to fchown"));
    // The mount's mask makes the modes; a read-only source is still read.
    EXPECT_NE(Stat(dst + "/rw.txt").st_mode & 0200, 0u);
    EXPECT_EQ(ReadFile(dst + "/ro.txt"), "read-only");
}

// Which of two names a walk of the folder meets first.
std::string FirstListed(const std::string& dir, const std::string& a, const std::string& b)
{
    kivo::UniqueDir d(opendir(dir.c_str()));
    while (const dirent* e = d ? readdir(d.get()) : nullptr)
        if (e->d_name == a || e->d_name == b)
            return e->d_name;
    return "";
}

// A name as a FAT volume holds it: its reserved characters become '-'.
std::string FatName(std::string name)
{
    for (char& c : name)
        if (std::strchr("\n\r\"*:<>?\\|", c))
            c = '-';
    return name;
}

TEST_F(CopyVm, NamesFatTakesForOneAreNotLostByAMove)
{
    // Two source names, one FAT name: case-blind, or the same after the
    // reserved characters are replaced.
    const struct {
        const char *first, *second;
    } pairs[] = {{"Readme.txt", "README.TXT"}, {"a:b.txt", "a?b.txt"}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.first);
        kivo::test::Run(std::string("rm -rf /volume1/* ") + kUsb + "/*");
        WriteFile(std::string("/volume1/d/") + p.first, "first");
        WriteFile(std::string("/volume1/d/") + p.second, "second");

        // A copy keeps the first one it meets and reports the other.
        KIVOCOPYREPORT rep;
        const std::string copy = std::string(kUsb) + "/copy";
        ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/d", copy.c_str(), nullptr, &rep), 0);
        EXPECT_EQ(rep.cKept, 1u);
        const std::set<std::string> there = Tree(copy);
        ASSERT_EQ(there.size(), 1u);
        const std::string name = *there.begin();
        const std::string arrived = ReadFile(copy + "/" + name);
        // The one kept is the one the walk met first: its name (as FAT
        // writes it) with its own data, never one's name with the other's.
        const std::string met = FirstListed("/volume1/d", p.first, p.second);
        EXPECT_EQ(arrived, ReadFile("/volume1/d/" + met)) << "met first: " << met;
        EXPECT_EQ(name, FatName(met));

        // The move keeps both at the source.
        EXPECT_EQ(KIVOCopyDirMoveToExternal("/volume1/d", (std::string(kUsb) + "/moved").c_str(), 0, nullptr), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_COPY_FAILED);
        EXPECT_EQ(ReadFile(std::string("/volume1/d/") + p.first), "first");
        EXPECT_EQ(ReadFile(std::string("/volume1/d/") + p.second), "second");
        EXPECT_FALSE(FileExists(std::string(kUsb) + "/moved"));
    }
}

// FAT holds neither links nor pipes: a tree copy skips them and says so, and
// the move that needs them keeps its source.
TEST_F(CopyVm, LinksAndPipesOntoFatAreSkippedAndTheirMoveKeepsTheSource)
{
    WriteFile("/volume1/l/file.txt", "file");
    ASSERT_EQ(symlink("file.txt", "/volume1/l/link"), 0);
    ASSERT_EQ(mkfifo("/volume1/l/fifo", 0644), 0);

    KIVOCOPYREPORT rep;
    const std::string copy = std::string(kUsb) + "/copy";
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/l", copy.c_str(), nullptr, &rep), 0);
    EXPECT_EQ(rep.cFailed, 2u);
    EXPECT_EQ(Tree(copy), (std::set<std::string>{"file.txt"}));

    const std::string moved = std::string(kUsb) + "/moved";
    EXPECT_EQ(KIVOCopyDirMoveToExternal("/volume1/l", moved.c_str(), 0, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_COPY_FAILED);
    EXPECT_EQ(RunText("ls -A /volume1/l"), "fifo\nfile.txt\nlink");
    EXPECT_TRUE(S_ISLNK(Stat("/volume1/l/link").st_mode));
    EXPECT_FALSE(FileExists(moved));
}

}  // namespace
