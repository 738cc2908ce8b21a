/*
 * Runs the copy and move functions for single files, whole trees and open descriptors on mounted
 * volumes, and checks what arrives, what stays at the source and which error is left. Most tests
 * build a source under /volume1/s, fill a KIVOCOPYOPTION, copy to /volume2 and compare contents,
 * owners, times and attributes. A tree copy can return 0 although entries failed or were kept, so
 * many tests read the counts in KIVOCOPYREPORT as well. Progress, error and cancel callbacks leave
 * their traces in globals, which SetUp resets along with the volumes and the last error. The tests
 * need root, as they change owners and make a device.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "copy_volumes.h"
#include "devroot.h"
#include "kivo_backup.h"
#include "kivo_copy.h"
#include "kivo_fs.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "platform_dosattr.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {
namespace {

// Reads the attribute of a link itself, not of its target. An attribute that is missing, is empty
// or is longer than 63 bytes gives an empty string, which the tests take as "not set".
std::string Xattr(const std::string& path, const char* name)
{
    char buf[64] = "";
    const ssize_t n = lgetxattr(path.c_str(), name, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// ASSERT needs a void function and leaves only this helper when it fails; the calling test is
// marked as failed but goes on.
void SetXattr(const std::string& path, const char* name, const std::string& v)
{
    ASSERT_EQ(lsetxattr(path.c_str(), name, v.data(), v.size(), 0), 0) << path;
}

// utimensat takes the access time first and the modification time second. AT_SYMLINK_NOFOLLOW sets
// the times of a link itself, which the link test relies on, as one of its links points at
// nothing.
void SetTimes(const std::string& p, time_t at, long ans, time_t mt, long mns)
{
    const struct timespec ts[2] = {{at, ans}, {mt, mns}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Callbacks are plain C function pointers: what they see is kept here.
std::vector<std::pair<uint64_t, uint64_t>> g_progress;
// Each failure as the source path and the error code, in the order of the calls.
std::vector<std::pair<std::string, int>> g_errors;
int g_cancelAfter = -1;  // cancel on that call (0-based); -1 never
int g_cancelCalls = 0;
void Progress(uint64_t step, uint64_t sofar) { g_progress.emplace_back(step, sofar); }
void Error(const char* path, int code) { g_errors.emplace_back(path, code); }
// With g_cancelAfter = 1 the first call compares 0 >= 1 and goes on, the second compares 1 >= 1
// and cancels, and so does each later one. At -1 the left side is false, so the calls are not even
// counted.
int Cancel() { return g_cancelAfter >= 0 && g_cancelCalls++ >= g_cancelAfter; }

class Copy : public kivo::test::CopyVolumes {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VolumesOk());
        // Every test starts from empty volumes that hold just the source folder s and the target
        // folder t.
        kivo::test::Run("rm -rf /volume1/* /volume2/* /volume3/*; mkdir -p /volume1/s /volume2/t");
        InstallAclToolFake();
        g_progress.clear();
        g_errors.clear();
        g_cancelAfter = -1;
        g_cancelCalls = 0;
        // The last error outlives a test, so without this a code left by an earlier one could
        // satisfy a check here.
        KVLIBCErrSet(0, nullptr, 0);
    }
};

// Compares three copies of one tree, differing in how the owner is chosen, with the source and
// with a reference made by cp -a.
TEST_F(Copy, TreeKeepsModesTimesAttributesAndOwners)
{
    // dos is the attribute's decimal text, empty for none. The comparison further down puts a "0"
    // in front so that an empty text parses as 0; std::stoi reads base 10, so "014" is still
    // fourteen.
    struct Entry {
        const char* path;
        bool dir;
        mode_t mode;
        const char* dos;
    };
    const std::vector<Entry> tree = {
        {"/volume1/s/d", true, 0750, "4"},       {"/volume1/s/d/e", true, 0700, ""},
        {"/volume1/s/a.txt", false, 0644, "2"},  {"/volume1/s/x.sh", false, 0755, "14"},
        {"/volume1/s/d/secret", false, 0600, ""}, {"/volume1/s/d/e/deep", false, 0640, "8"},
    };
    for (const auto& e : tree) {
        if (e.dir)
            ASSERT_EQ(mkdir(e.path, e.mode), 0);
        else
            WriteFile(e.path, std::string("data of ") + e.path, e.mode);
        // The umask cuts the mode given to mkdir, so chmod sets the exact one.
        ASSERT_EQ(chmod(e.path, e.mode), 0);
        // 55:66 is neither root nor the default owner 1024:100, so each of the owner rules gives a
        // result of its own.
        ASSERT_EQ(lchown(e.path, 55, 66), 0);
        if (*e.dos)
            SetXattr(e.path, PLATFORM_SIM_DOSATTR_XATTR, e.dos);
        SetXattr(e.path, PLATFORM_SIM_CRTIME_XATTR, "1234567");
    }
    // Deepest first, so that no later write moves a folder's times.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it)
        SetTimes(it->path, 1000000000, 111, 1100000000, 222333);
    // The top folder gets its owner and times last, when nothing is made in it any more. It gets
    // no creation time attribute, which is why the loop expects an empty one for it.
    ASSERT_EQ(lchown("/volume1/s", 55, 66), 0);
    SetTimes("/volume1/s", 1000000000, 0, 1200000000, 5);
    MustRun("cp -a /volume1/s /volume2/ref");

    // Without options the copies go to the default owner; the next two calls keep the source's
    // owner and set a given one.
    ASSERT_EQ(KIVOFileCopyDirectory("/volume1/s", "/volume2/t/s", nullptr), 0);
    KIVOCOPYOPTION keep{};
    keep.blKeepOwner = 1;
    ASSERT_EQ(KIVOFileCopyDirectory("/volume1/s", "/volume2/k", &keep), 0);
    KIVOCOPYOPTION own{};
    own.uid = 2000;
    own.gid = 3000;
    ASSERT_EQ(KIVOFileCopyDirectory("/volume1/s", "/volume2/o", &own), 0);

    // The empty path stands for the copied folder itself; the others are cut to what follows
    // /volume1/s, so /volume1/s/d/e becomes /d/e and can be put behind each copy's root.
    std::vector<std::string> rels = {""};
    for (const auto& e : tree)
        rels.push_back(std::string(e.path).substr(std::string("/volume1/s").size()));
    for (const auto& rel : rels) {
        SCOPED_TRACE(rel);
        const std::string src = "/volume1/s" + rel, ref = "/volume2/ref" + rel, dst = "/volume2/t/s" + rel;
        const struct stat r = Lstat(ref), d = Lstat(dst);
        EXPECT_EQ(d.st_mode, r.st_mode);
        EXPECT_EQ(d.st_mtim.tv_sec, r.st_mtim.tv_sec);
        EXPECT_EQ(d.st_mtim.tv_nsec, r.st_mtim.tv_nsec);
        // Reading the source moved its access time on (relatime) after cp -a took it.
        EXPECT_EQ(d.st_atim.tv_sec, Lstat(src).st_atim.tv_sec);
        EXPECT_EQ(d.st_uid, 1024u) << "root's copies go to the default owner";
        EXPECT_EQ(d.st_gid, 100u);
        // These two copies are checked for their owners only; modes, times and attributes are
        // compared on the first copy.
        EXPECT_EQ(Lstat("/volume2/k" + rel).st_uid, 55u);
        EXPECT_EQ(Lstat("/volume2/k" + rel).st_gid, 66u);
        EXPECT_EQ(Lstat("/volume2/o" + rel).st_uid, 2000u);
        EXPECT_EQ(Lstat("/volume2/o" + rel).st_gid, 3000u);
        EXPECT_EQ(Xattr(dst, PLATFORM_SIM_CRTIME_XATTR), rel.empty() ? "" : "1234567");
        // A fresh copy is marked for the next backup besides what the source had.
        EXPECT_EQ(std::stoi("0" + Xattr(dst, PLATFORM_SIM_DOSATTR_XATTR)),
                  std::stoi("0" + Xattr(src, PLATFORM_SIM_DOSATTR_XATTR)) | PLATFORM_DOS_ARCHIVE);
        if (!S_ISDIR(r.st_mode)) {
            EXPECT_EQ(ReadFile(dst), ReadFile(src));
        }
    }
    EXPECT_TRUE(ReadFakeArgs("kivoacltool").empty()) << "the ACL tool runs only when asked";
}

// Four entries go in and two come out: keep.txt and its stream file under @eaDir. The companion
// with the "._" prefix and the @tmp folder stay behind, although the call succeeds.
TEST_F(Copy, WalkSkipsSideData)
{
    WriteFile("/volume1/s/keep.txt", "k");
    WriteFile("/volume1/s/@eaDir/keep.txt@KivoEAStream", "side");
    WriteFile("/volume1/s/._keep.txt", "companion");
    WriteFile("/volume1/s/@tmp/x", "staged");
    ASSERT_EQ(KIVOFileCopyDirectory("/volume1/s", "/volume2/t/s", nullptr), 0);
    EXPECT_EQ(ReadFile("/volume2/t/s/keep.txt"), "k");
    for (const char* name : {"._keep.txt", "@tmp"})
        EXPECT_FALSE(FileExists(std::string("/volume2/t/s/") + name)) << name;
    EXPECT_EQ(ReadFile("/volume2/t/s/@eaDir/keep.txt@KivoEAStream"), "side") << "side files follow their file";
}

// Links are made again with their own text, whatever they point at, and
// pipes as pipes; owners and times follow as for files. A device cannot be
// copied: it is skipped and counted, so that a move keeps its source.
TEST_F(Copy, LinksAndPipesAreCopiedAsThemselves)
{
    WriteFile("/volume1/s/keep.txt", "k");
    // Lies beside the source folder, not in it, so it could reach the copy only by way of a link.
    WriteFile("/volume1/outside/file", "not ours");
    struct Link {
        const char* name;
        const char* target;
    };
    // Each link would betray a copy that follows it: "dangling" has no target to open, "dirlink"
    // would bring in a foreign folder and "loop" would make the walk go down into its own folder
    // again and again.
    const std::vector<Link> links = {{"abs", "/volume1/outside/file"}, {"rel", "keep.txt"},
                                     {"sub/up", "../keep.txt"},         {"dangling", "/no/such/thing"},
                                     {"dirlink", "/volume1/outside"},   {"loop", "."}};
    for (const auto& l : links) {
        const std::string p = std::string("/volume1/s/") + l.name;
        // Makes the parent folder by cutting the path at its last slash: /volume1/s/sub/up gives
        // /volume1/s/sub.
        MustRun("mkdir -p " + std::string(p).substr(0, p.rfind('/')));
        ASSERT_EQ(symlink(l.target, p.c_str()), 0) << p;
        ASSERT_EQ(lchown(p.c_str(), 55, 66), 0);
        SetTimes(p, 1000000000, 5, 1100000000, 7);
    }
    ASSERT_EQ(mkfifo("/volume1/s/fifo", 0640), 0);
    ASSERT_EQ(lchown("/volume1/s/fifo", 55, 66), 0);
    SetTimes("/volume1/s/fifo", 1000000000, 5, 1100000000, 7);
    // Taken before the copies, so that a later read of the file would show as a newer access time.
    const struct stat outside = Lstat("/volume1/outside/file");

    // Both rounds start without a destination; links left from the first would only be kept, since
    // overwrite is not set, and would still show the first round's owner.
    for (const bool keepOwner : {false, true}) {
        SCOPED_TRACE(keepOwner ? "keep owner" : "default owner");
        RemoveAll("/volume2/t/s");
        KIVOCOPYOPTION opt{};
        opt.blKeepOwner = keepOwner;
        KIVOCOPYREPORT rep;
        ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s", "/volume2/t/s", &opt, &rep), 0);
        EXPECT_EQ(rep.cFailed, 0u);
        for (const auto& l : links) {
            const std::string p = std::string("/volume2/t/s/") + l.name;
            const struct stat st = Lstat(p);
            ASSERT_TRUE(S_ISLNK(st.st_mode)) << p;
            // readlink adds no terminating null byte: the zeroed buffer and the one byte held back
            // supply it.
            char buf[256] = "";
            ASSERT_GT(readlink(p.c_str(), buf, sizeof buf - 1), 0);
            EXPECT_EQ(std::string(buf), l.target) << p;
            EXPECT_EQ(st.st_uid, keepOwner ? 55u : 1024u) << p;
            EXPECT_EQ(st.st_gid, keepOwner ? 66u : 100u) << p;
            EXPECT_EQ(st.st_mtim.tv_sec, 1100000000) << p;
            EXPECT_EQ(st.st_mtim.tv_nsec, 7) << p;
        }
        const struct stat f = Lstat("/volume2/t/s/fifo");
        EXPECT_TRUE(S_ISFIFO(f.st_mode));
        EXPECT_EQ(f.st_mode & 07777, 0640u);
        EXPECT_EQ(f.st_uid, keepOwner ? 55u : 1024u);
        EXPECT_EQ(f.st_mtim.tv_sec, 1100000000);
    }
    // What the links point at was neither copied nor read (a first read of a
    // file just written moves its access time, relatime or not).
    EXPECT_EQ(Lstat("/volume1/outside/file").st_atim.tv_sec, outside.st_atim.tv_sec);
    // find does not follow links here, so a file copied in place of a link would appear as a
    // second line.
    EXPECT_EQ(RunText("find /volume2/t/s -type f | sort"), "/volume2/t/s/keep.txt");

    // Across volumes a move makes each entry anew and removes it at the source.
    KIVOCOPYOPTION mv{};
    mv.blMove = 1;
    ASSERT_EQ(KIVOFileCopyDirectory("/volume1/s", "/volume2/moved", &mv), 0);
    EXPECT_FALSE(FileExists("/volume1/s"));
    EXPECT_TRUE(S_ISLNK(Lstat("/volume2/moved/sub/up").st_mode));
    EXPECT_TRUE(S_ISFIFO(Lstat("/volume2/moved/fifo").st_mode));

    // A device is no file to copy: skipped, told and counted.
    MustRun("mkdir -p /volume1/s");
    WriteFile("/volume1/s/keep.txt", "k");
    // A character device, neither file, folder, link nor pipe. Making one takes root's rights.
    ASSERT_EQ(mknod("/volume1/s/dev", S_IFCHR | 0600, makedev(1, 3)), 0);
    KIVOCOPYOPTION opt{};
    opt.pfnError = Error;
    KIVOCOPYREPORT rep;
    // The call still returns 0: without blAbortOnError a skipped entry shows only in cFailed and
    // through the error callback.
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s", "/volume2/t/d", &opt, &rep), 0);
    EXPECT_EQ(rep.cFailed, 1u);
    EXPECT_FALSE(FileExists("/volume2/t/d/dev"));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], std::make_pair(std::string("/volume1/s/dev"), ERR_COPY_FAILED));
    // The same tree and the same device, but now the first failure makes the whole call fail.
    opt.blAbortOnError = 1;
    EXPECT_EQ(KIVOFileCopyDirectory("/volume1/s", "/volume2/t/e", &opt), -1);
    mv.pfnError = nullptr;
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s", "/volume2/t/m", &mv, &rep), 0);
    EXPECT_EQ(rep.cFailed, 1u);
    // The tree move returned 0 as well, so a caller has to read cFailed before it takes the source
    // for gone.
    EXPECT_TRUE(FileExists("/volume1/s/dev")) << "a move keeps what it could not copy";

    // A pipe named as the file to copy is refused at once rather than waited on.
    ASSERT_EQ(mkfifo("/volume1/s/fifo", 0644), 0);
    struct stat st;
    // No writer has the pipe open, so a plain blocking open for reading would hang the test at
    // this point.
    EXPECT_EQ(KIVOOpenAndCheckIsRegular("/volume1/s/fifo", O_RDONLY, 0644, &st), -1);
    EXPECT_EQ(KIVOFileCopyOne("/volume1/s/fifo", "/volume2/t/fifo", nullptr), -1);
    EXPECT_FALSE(FileExists("/volume2/t/fifo"));
}

// An existing destination entry: kept without overwrite, replaced with it,
// a folder in the way refused.
TEST_F(Copy, LinksOntoExistingEntries)
{
    ASSERT_EQ(symlink("new-target", "/volume1/s/l"), 0);
    ASSERT_EQ(symlink("old-target", "/volume2/t/l"), 0);
    KIVOCOPYREPORT rep;
    // A name already taken is no failure: the call returns 0 and the entry is counted in cKept.
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s", "/volume2/t", nullptr, &rep), 0);
    EXPECT_EQ(rep.cKept, 1u);
    char buf[64] = "";
    ASSERT_GT(readlink("/volume2/t/l", buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "old-target");
    KIVOCOPYOPTION over{};
    over.blOverwrite = 1;
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s", "/volume2/t", &over, &rep), 0);
    EXPECT_EQ(rep.cFailed + rep.cKept, 0u);
    // readlink ends its text with no null byte, so the buffer is cleared to keep the first answer
    // from showing through.
    std::memset(buf, 0, sizeof buf);
    ASSERT_GT(readlink("/volume2/t/l", buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "new-target");
    // Now a folder holds the link's name. Overwrite replaces a link but never a folder, so the
    // entry counts as failed and the folder stays.
    ASSERT_EQ(unlink("/volume2/t/l"), 0);
    ASSERT_EQ(mkdir("/volume2/t/l", 0755), 0);
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s", "/volume2/t", &over, &rep), 0);
    EXPECT_EQ(rep.cFailed, 1u);
    EXPECT_TRUE(S_ISDIR(Lstat("/volume2/t/l").st_mode));
}

TEST_F(Copy, MoveRenamesWithinAVolumeAndCopiesAcross)
{
    WriteFile("/volume1/s/a/one", std::string(5000, '1'));
    WriteFile("/volume1/s/a/b/two", "2");
    KIVOCOPYOPTION mv{};
    mv.blMove = 1;
    mv.pfnProgress = Progress;
    // A rename keeps the inode number, while a copy would get a new one; this is how the test
    // tells them apart.
    const ino_t ino = Lstat("/volume1/s/a").st_ino;
    ASSERT_EQ(KIVOFileCopyDirectory("/volume1/s/a", "/volume1/moved", &mv), 0);
    EXPECT_EQ(Lstat("/volume1/moved").st_ino, ino) << "one rename";
    EXPECT_FALSE(FileExists("/volume1/s/a"));
    ASSERT_EQ(g_progress.size(), 1u) << "the tree's size, once";
    // No data is copied, so progress is told in a single step with the size of the whole tree.
    EXPECT_EQ(g_progress[0].first, KIVOFSGetDirSize("/volume1/moved"));

    g_progress.clear();
    // A rename cannot cross file systems, so here the same options lead to a copy of each file and
    // the removal of its source, with progress told along the way.
    ASSERT_EQ(KIVOFileCopyDirectory("/volume1/moved", "/volume2/t/moved", &mv), 0);
    EXPECT_FALSE(FileExists("/volume1/moved")) << "files unlinked, then the emptied folder";
    EXPECT_EQ(ReadFile("/volume2/t/moved/one"), std::string(5000, '1'));
    EXPECT_EQ(ReadFile("/volume2/t/moved/b/two"), "2");
    EXPECT_GT(g_progress.size(), 1u);

    // One file across volumes: copied, then its source unlinked.
    WriteFile("/volume1/f", "file");
    ASSERT_EQ(KIVOFileCopyOne("/volume1/f", "/volume2/f", &mv), 0);
    EXPECT_FALSE(FileExists("/volume1/f"));
    EXPECT_EQ(ReadFile("/volume2/f"), "file");
}

// A refused move rename: a file's known refusals are told by their code
// alone, a folder's by the log as well, and a folder's over-long name is no
// error of its own.
TEST_F(Copy, RefusedMoveRenames)
{
    WriteFile("/volume1/f", "f");
    ASSERT_EQ(mkdir("/volume1/dir", 0755), 0);
    WriteFile("/volume1/s/x", "x");
    // ext4 takes names of up to 255 bytes, so one of 300 is refused by the kernel itself.
    const std::string longName = "/volume1/" + std::string(300, 'n');
    // dir chooses between the tree and the single file function. logged is only the start of the
    // expected line, enough to know the rename by without the whole long name or the reason.
    const struct {
        bool dir;
        const char* src;
        std::string dst;
        int code;
        const char* logged;  // nullptr: no rename line
    } cases[] = {
        {false, "/volume1/f", "/volume1/dir", ERR_IS_A_DIRECTORY, nullptr},
        {false, "/volume1/f", longName, ERR_PATH_TOO_LONG, nullptr},
        {true, "/volume1/s", longName, ERR_CONVERSION, "rename [/volume1/s] to [/volume1/nnn"},
        {true, "/volume1/s", "/volume1/s/inner", ERR_CONVERSION, "rename [/volume1/s] to [/volume1/s/inner] fail reason["},
    };
    KIVOCOPYOPTION mv{};
    // Overwrite is needed for the first case: without it an existing destination is simply kept
    // and the call succeeds, so no rename would be refused.
    mv.blMove = mv.blOverwrite = 1;
    for (const auto& c : cases) {
        // Cleared for each case, because the file cases demand that no rename line is there at
        // all.
        ClearSyslog();
        const int r = c.dir ? KIVOFileCopyDirectory(c.src, c.dst.c_str(), &mv) : KIVOFileCopyOne(c.src, c.dst.c_str(), &mv);
        EXPECT_EQ(r, -1) << c.dst;
        EXPECT_EQ(KVLIBCErrGet(), c.code) << c.dst;
        if (c.logged) {
            EXPECT_TRUE(SyslogContains(c.logged)) << c.dst;
        } else {
            for (const auto& line : SyslogLines())
                EXPECT_EQ(line.find("rename"), std::string::npos) << line;
        }
        // Whatever the refusal, the source must still be there.
        EXPECT_TRUE(FileExists(c.src)) << c.dst;
    }
}

TEST_F(Copy, ExistingDestinations)
{
    KIVOCOPYOPTION clash{};
    clash.pfnClash = KIVOFileCopyGetFreeName;
    // The number goes before the last extension, so x.tar.gz becomes "x.tar (1).gz". A dot at the
    // very start of a name begins no extension, so .profile gets its number at the end.
    const struct {
        const char *name, *first, *second;
    } cases[] = {
        {"a.txt", "a (1).txt", "a (2).txt"},
        {".profile", ".profile (1)", ".profile (2)"},
        {"noext", "noext (1)", "noext (2)"},
        {"x.tar.gz", "x.tar (1).gz", "x.tar (2).gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = std::string("/volume1/s/") + c.name, dst = std::string("/volume2/t/") + c.name;
        WriteFile(src, "new");
        WriteFile(dst, "old");
        ASSERT_EQ(KIVOFileCopyOne(src.c_str(), dst.c_str(), &clash), 0);
        // The same copy again: "(1)" is taken by now, so the search goes on to "(2)". The first
        // destination is never touched.
        ASSERT_EQ(KIVOFileCopyOne(src.c_str(), dst.c_str(), &clash), 0);
        EXPECT_EQ(ReadFile(dst), "old");
        EXPECT_EQ(ReadFile(std::string("/volume2/t/") + c.first), "new");
        EXPECT_EQ(ReadFile(std::string("/volume2/t/") + c.second), "new");
    }
    // Without a clash callback the destination is left alone; with overwrite it is replaced.
    WriteFile("/volume2/t/a.txt", "old and longer");
    // Still a success: without options a taken name is kept, and only KIVOCOPYREPORT would tell
    // that nothing was copied.
    ASSERT_EQ(KIVOFileCopyOne("/volume1/s/a.txt", "/volume2/t/a.txt", nullptr), 0);
    EXPECT_EQ(ReadFile("/volume2/t/a.txt"), "old and longer");
    KIVOCOPYOPTION over{};
    over.blOverwrite = 1;
    // The old text is the longer one on purpose: writing over it without cutting the file would
    // leave "new and longer".
    ASSERT_EQ(KIVOFileCopyOne("/volume1/s/a.txt", "/volume2/t/a.txt", &over), 0);
    EXPECT_EQ(ReadFile("/volume2/t/a.txt"), "new");
    // A clash callback that finds nothing: 0x0800, and nothing written.
    KIVOCOPYOPTION none{};
    // A lambda without captures converts to the C function pointer the option takes. Its -1 says
    // that there is no free name.
    none.pfnClash = [](const char*, char*, int) { return -1; };
    none.pfnError = Error;
    EXPECT_EQ(KIVOFileCopyOne("/volume1/s/a.txt", "/volume2/t/a.txt", &none), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_DEST_EXISTS);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], std::make_pair(std::string("/volume1/s/a.txt"), ERR_DEST_EXISTS));

    // The same file as source and destination is never truncated, and a
    // move onto itself keeps it.
    WriteFile("/volume1/same", "same");
    // Two names for one inode: comparing paths would not notice that they are the same file, and
    // opening the destination with truncation would empty the source before it was read.
    ASSERT_EQ(link("/volume1/same", "/volume1/hard"), 0);
    ASSERT_EQ(KIVOFileCopyOne("/volume1/same", "/volume1/hard", &over), 0);
    EXPECT_EQ(ReadFile("/volume1/same"), "same");
    KIVOCOPYOPTION moveOver{};
    moveOver.blMove = moveOver.blOverwrite = 1;
    // A move onto its own path: unlinking the source afterwards would remove the file it had just
    // "copied".
    ASSERT_EQ(KIVOFileCopy("/volume1/same", "/volume1/same", &moveOver, -1, 0), 0);
    EXPECT_EQ(ReadFile("/volume1/same"), "same");
}

TEST_F(Copy, TreeReportsFilesKeptOutByExistingNames)
{
    WriteFile("/volume1/s/k/a", "new a");
    WriteFile("/volume1/s/k/b", "new b");
    WriteFile("/volume1/s/k/sub/c", "new c");
    WriteFile("/volume2/t/k/a", "old a");
    WriteFile("/volume2/t/k/sub/c", "old c");
    // Filled by each Report call, so the counts below belong to the latest call, not to all of
    // them together.
    KIVOCOPYREPORT rep;
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s/k", "/volume2/t/k", nullptr, &rep), 0);
    // a and sub/c are taken and stay as they were; b is new and is copied. The count goes down
    // into subfolders.
    EXPECT_EQ(rep.cKept, 2u);
    EXPECT_EQ(rep.cFailed, 0u);
    EXPECT_EQ(ReadFile("/volume2/t/k/a"), "old a");
    EXPECT_EQ(ReadFile("/volume2/t/k/b"), "new b");

    // A move counts them too, and they stay at the source.
    KIVOCOPYOPTION mv{};
    mv.blMove = 1;
    // The first copy brought b over, so now each of the three names is taken. A kept file is not
    // moved, and its source must not be removed.
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s/k", "/volume2/t/k", &mv, &rep), 0);
    EXPECT_EQ(rep.cKept, 3u) << "b is there now as well";
    EXPECT_EQ(ReadFile("/volume1/s/k/a"), "new a");
    EXPECT_EQ(ReadFile("/volume1/s/k/sub/c"), "new c");

    // Overwriting keeps nothing out.
    KIVOCOPYOPTION over{};
    over.blOverwrite = 1;
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s/k", "/volume2/t/k", &over, &rep), 0);
    EXPECT_EQ(rep.cKept, 0u);
    EXPECT_EQ(ReadFile("/volume2/t/k/sub/c"), "new c");
}

TEST_F(Copy, FreeNames)
{
    char out[64];
    ASSERT_EQ(KIVOFileCopyGetFreeName("/volume2/t/dir.d/file", out, sizeof out), 0);
    EXPECT_STREQ(out, "/volume2/t/dir.d/file (1)") << "a dot in a folder name is no extension";
    // The result, "/volume2/t/a (1).txt", needs 21 bytes with its end, so 12 are refused as a bad
    // argument instead of being cut to a wrong name.
    EXPECT_EQ(KIVOFileCopyGetFreeName("/volume2/t/a.txt", out, 12), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    for (int n = 1; n <= 98; ++n)
        WriteFile("/volume2/t/f (" + std::to_string(n) + ")", "");
    // The call with the short buffer left its code behind; cleared here, the 0 below belongs to
    // the last search alone.
    KVLIBCErrSet(0, nullptr, 0);
    // With "f (1)" to "f (98)" taken the search gives up. "f (99)" would fit the buffer, so it is
    // the limit on tries that fails, and it sets no error code.
    EXPECT_EQ(KIVOFileCopyGetFreeName("/volume2/t/f", out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), 0);
}

TEST_F(Copy, FatDestinations)
{
    WriteFile("/volume1/s/a:b?.txt", "fat");
    // The type argument brings in the FAT rules: ':' and '?' each become '-', so a:b?.txt arrives
    // as a-b-.txt.
    ASSERT_EQ(KIVOFileCopy("/volume1/s/a:b?.txt", "/volume2/t/a:b?.txt", nullptr, FS_TYPE_VFAT, 0), 0);
    EXPECT_EQ(ReadFile("/volume2/t/a-b-.txt"), "fat");
    EXPECT_FALSE(FileExists("/volume2/t/a:b?.txt"));

    // FAT stores a file's size in 32 bits, so 4294967295 bytes is the most it can hold; the first
    // file is one byte over, the second just fits. Both are sparse and take hardly any room here.
    MustRun("truncate -s 4294967296 /volume1/s/big && truncate -s 4294967295 /volume1/s/edge");
    EXPECT_EQ(KIVOFileCopy("/volume1/s/big", "/volume2/t/big", nullptr, FS_TYPE_VFAT, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_FILE_TOO_LARGE);
    EXPECT_FALSE(FileExists("/volume2/t/big")) << "no empty file is left behind";
    // One byte less fits FAT; it passes the size check and fails only for
    // room on this small volume.
    EXPECT_EQ(KIVOFileCopy("/volume1/s/edge", "/volume2/t/edge", nullptr, FS_TYPE_VFAT, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_SPACE);
}

TEST_F(Copy, LargeFileOnASmallVolumeIsRefusedBeforeCopying)
{
    // A sparse file: it is 140 MiB long but takes almost no blocks on /volume1.
    MustRun("truncate -s 140M /volume1/s/large");
    KIVOCOPYOPTION mv{};
    mv.blMove = 1;
    EXPECT_EQ(KIVOFileCopyOne("/volume1/s/large", "/volume3/large", &mv), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_SPACE);
    EXPECT_FALSE(FileExists("/volume3/large"));
    // 140 << 20 is 146800640 bytes, the same 140 MiB that truncate set.
    EXPECT_EQ(Lstat("/volume1/s/large").st_size, 140 << 20) << "a failed move keeps its source";
}

TEST_F(Copy, CancelMidFile)
{
    // Three mebibytes, so that the cancel callback is asked more than once within a single file.
    const std::string data(3 << 20, 'c');
    WriteFile("/volume1/s/f", data);
    KIVOCOPYOPTION opt{};
    opt.pfnCancel = Cancel;
    g_cancelAfter = 1;  // after the first mebibyte
    // A cancelled copy returns 0 although there is no destination file, so the result alone does
    // not tell that the copy was made.
    ASSERT_EQ(KIVOFileCopyOne("/volume1/s/f", "/volume2/t/f", &opt), 0);
    EXPECT_FALSE(FileExists("/volume2/t/f")) << "the partial copy is removed";

    // A cancelled move fails and keeps its source whole.
    opt.blMove = 1;
    // Cancel counts on across calls; from 0 again, this move is cancelled at the same point as the
    // copy.
    g_cancelCalls = 0;
    EXPECT_EQ(KIVOFileCopyOne("/volume1/s/f", "/volume2/t/f", &opt), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CANCELLED);
    EXPECT_EQ(ReadFile("/volume1/s/f"), data);
    EXPECT_FALSE(FileExists("/volume2/t/f"));

    // Within a tree: the cancel is remembered, whatever the callback answers later.
    for (int i = 0; i < 5; ++i)
        WriteFile("/volume1/s/d/" + std::to_string(i), data);
    g_cancelCalls = 0;
    // The fifth call cancels: late enough for at least one file to have moved, early enough to
    // leave others at the source. The two counts below check both.
    g_cancelAfter = 4;
    KIVOCOPYREPORT rep;
    EXPECT_EQ(KIVOFileCopyDirectoryReport("/volume1/s/d", "/volume2/t/d", &opt, &rep), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CANCELLED);
    EXPECT_EQ(rep.blCancelled, 1);
    int left = 0, moved = 0;
    for (int i = 0; i < 5; ++i) {
        const std::string s = "/volume1/s/d/" + std::to_string(i), d = "/volume2/t/d/" + std::to_string(i);
        // Exactly one of the two may exist: both would mean a source not removed, neither a lost
        // file.
        ASSERT_NE(FileExists(s), FileExists(d)) << i << ": each file is in one place, whole";
        EXPECT_EQ(ReadFile(FileExists(s) ? s : d), data);
        (FileExists(s) ? left : moved)++;
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(moved, 0);
    opt.blMove = 0;
    g_cancelCalls = 0;
    // The very first call cancels.
    g_cancelAfter = 0;
    RemoveAll("/volume2/t/c");
    EXPECT_EQ(KIVOFileCopyDirectoryReport("/volume1/s/d", "/volume2/t/c", &opt, &rep), 0)
        << "a cancelled copy is no failure";
    // With a result of 0, this flag is what tells a cancelled tree copy from a complete one.
    EXPECT_EQ(rep.blCancelled, 1);
}

TEST_F(Copy, FailingEntriesWithAndWithoutAbort)
{
    WriteFile("/volume1/s/a.txt", "a");
    WriteFile("/volume1/s/b.txt", "b");
    WriteFile("/volume1/s/sub/c", "c");
    // What stands in the way: a folder where a file goes, a file where a folder goes.
    ASSERT_EQ(mkdir("/volume2/t/a.txt", 0755), 0);
    WriteFile("/volume2/t/sub", "in the way");
    KIVOCOPYOPTION opt{};
    // Without overwrite, the folder in place of a.txt might just be counted as a name already
    // taken; here it has to fail.
    opt.blOverwrite = 1;
    opt.pfnError = Error;
    KIVOCOPYREPORT rep;
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s", "/volume2/t", &opt, &rep), 0);
    // a.txt and sub. A folder that cannot be made counts once, and c inside it is not counted
    // again.
    EXPECT_EQ(rep.cFailed, 2u);
    EXPECT_EQ(ReadFile("/volume2/t/b.txt"), "b");
    EXPECT_EQ(g_errors.size(), 2u);

    opt.blAbortOnError = 1;
    // Removed, so that the aborting run finds the same destination as the first one did.
    RemoveAll("/volume2/t/b.txt");
    EXPECT_EQ(KIVOFileCopyDirectory("/volume1/s", "/volume2/t", &opt), -1);

    // A move with a failing entry keeps that entry at the source.
    KIVOCOPYOPTION mv{};
    mv.blMove = 1;
    mv.blOverwrite = 1;
    // No abort here, so the call returns 0 and only the count tells of the entries left behind.
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s", "/volume2/t", &mv, &rep), 0);
    EXPECT_GT(rep.cFailed, 0u);
    EXPECT_EQ(ReadFile("/volume1/s/a.txt"), "a");
    EXPECT_EQ(ReadFile("/volume1/s/sub/c"), "c");
}

TEST_F(Copy, LinksPlantedInTheDestinationAreNotFollowed)
{
    WriteFile("/volume1/victim", "precious");
    WriteFile("/volume1/s/a.txt", "payload");
    WriteFile("/volume1/s/sub/b.txt", "payload");
    // A link where a file goes: opened for writing, it would put the payload into the victim.
    ASSERT_EQ(symlink("/volume1/victim", "/volume2/t/a.txt"), 0);
    ASSERT_EQ(mkdir("/volume1/outside", 0755), 0);
    // A link where a folder goes: taken for the folder, it would send b.txt to /volume1/outside.
    ASSERT_EQ(symlink("/volume1/outside", "/volume2/t/sub"), 0);
    KIVOCOPYOPTION opt{};
    opt.blOverwrite = 1;
    opt.pfnError = Error;
    KIVOCOPYREPORT rep;
    ASSERT_EQ(KIVOFileCopyDirectoryReport("/volume1/s", "/volume2/t", &opt, &rep), 0);
    // The link for the file and the link for the folder; b.txt below the latter is never tried, so
    // it adds nothing.
    EXPECT_EQ(rep.cFailed, 2u);
    EXPECT_EQ(ReadFile("/volume1/victim"), "precious");
    // The owner is checked as well as the data: a change of owner through the link would have
    // given the file to the default user, 1024.
    EXPECT_EQ(Lstat("/volume1/victim").st_uid, 0u);
    EXPECT_FALSE(FileExists("/volume1/outside/b.txt"));
    ASSERT_EQ(g_errors.size(), 2u);
    // Either code will do for either entry; what counts is that both are refused.
    for (const auto& [path, code] : g_errors)
        EXPECT_TRUE(code == ERR_CONVERSION || code == ERR_NOT_A_DIRECTORY) << path << " " << code;
}

TEST_F(Copy, AclToolAndArchiveBits)
{
    WriteFile("/volume1/s/a", "a");
    WriteFile("/volume1/s/d/b", "b");
    SetXattr("/volume1/s/a", PLATFORM_SIM_DOSATTR_XATTR, "2");
    // 6 is 4 and 2 together. The copy takes the 2 away from the source and leaves 4; for the file
    // above, a plain 2 becomes 0.
    SetXattr("/volume1/s/d", PLATFORM_SIM_DOSATTR_XATTR, "6");
    KIVOCOPYOPTION opt{};
    opt.blCopyACL = 1;
    opt.blEnforceACLInherit = 1;
    opt.blClearArchive = 1;
    ASSERT_EQ(KIVOFileCopyOne("/volume1/s/a", "/volume2/t/a", &opt), 0);
    EXPECT_EQ(Xattr("/volume1/s/a", PLATFORM_SIM_DOSATTR_XATTR), "0");
    EXPECT_EQ(Xattr("/volume2/t/a", PLATFORM_SIM_DOSATTR_XATTR), "2") << "the copy is marked as the source was";
    ASSERT_EQ(KIVOFileCopyDirectory("/volume1/s/d", "/volume2/t/d", &opt), 0);
    EXPECT_EQ(Xattr("/volume1/s/d", PLATFORM_SIM_DOSATTR_XATTR), "4") << "hidden stays";
    // The list also fixes the order: a file in a tree is handled before its folder. Only the
    // single file copy runs -enforce-inherit; the tree copy runs -copy alone, although the option
    // is set for both.
    EXPECT_EQ(ReadFakeArgs("kivoacltool"),
              (std::vector<std::string>{"-copy /volume1/s/a /volume2/t/a", "-enforce-inherit /volume2/t/a",
                                        "-copy /volume1/s/d/b /volume2/t/d/b", "-copy /volume1/s/d /volume2/t/d"}));
    // Relative names that begin with '-' copy, but reach the ACL tool only
    // where they do not stand first: it would read them as options.
    RemoveAll("/tmp/fake.kivoacltool.args");
    char cwd[4096];
    // The working folder belongs to the whole process, so it is kept and restored for the tests
    // that follow.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/volume1/s"), 0);
    // The destination begins with '-', so neither ACL call is made. In the next copy only the
    // source does: -copy is left out, but -enforce-inherit with its absolute path runs, which
    // gives the single recorded line below.
    EXPECT_EQ(KIVOFileCopyOne("a", "-enforce-inherit", &opt), 0);
    EXPECT_EQ(KIVOFileCopyOne("-enforce-inherit", "/volume2/t/dash", &opt), 0);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(ReadFile("/volume2/t/dash"), "a");
    EXPECT_EQ(ReadFakeArgs("kivoacltool"), (std::vector<std::string>{"-enforce-inherit /volume2/t/dash"}));
    // The tool's own failure does not count; only one that cannot run.
    InstallFake(KIVO_COPY_ACL_TOOL, "exit 3");
    EXPECT_EQ(KIVOFileCopyOne("/volume1/s/a", "/volume2/t/a2", &opt), 0);
}

TEST_F(Copy, DataCopiedWhereTheKernelCannotCopyIt)
{
    // An appending descriptor takes no in-kernel copy: the plain reads and writes do it.
    std::string data(3 << 20, '\0');
    // i * 7 alone repeats every 256 bytes, so all 4096-byte blocks would be alike. Adding i / 4096
    // makes each block differ from the next, and a block skipped or written twice shows.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 4096);
    WriteFile("/volume1/s/src", data);
    const int in = open("/volume1/s/src", O_RDONLY);
    const int out = open("/volume2/t/dst", O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    // Works on open descriptors and leaves them open, so the test closes them itself.
    ASSERT_EQ(KIVOFileCopyFd(in, out, data.size(), Progress, nullptr), 0);
    close(in);
    close(out);
    EXPECT_EQ(ReadFile("/volume2/t/dst"), data);
    ASSERT_FALSE(g_progress.empty());
    // The second value is the running total. It must end at 3145728, also when an attempt in the
    // kernel was refused before the plain copy began.
    EXPECT_EQ(g_progress.back().second, data.size()) << "progress counts every byte once";
}

TEST_F(Copy, BadArgumentsAndMissingSources)
{
    // A path that exists, so that the null argument alone can be the cause of the refusals.
    const char* p = "/volume1/s";
    EXPECT_EQ(KIVOFileCopyDirectory(nullptr, p, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOFileCopyOne(p, nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOFileCopyFd(-1, 1, 10, nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    struct stat st;
    EXPECT_EQ(KIVOOpenAndCheckIsRegular(nullptr, O_RDONLY, 0, &st), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOBackupCleanFileArchiveBit(nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // The archive bit call tells a missing folder as a failed open, while the copy below tells a
    // missing source as ERR_NO_RECORD.
    EXPECT_EQ(KIVOBackupCleanDirArchiveBit("/volume1/none"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_EQ(KIVOFileCopyDirectory("/volume1/none", "/volume2/t/none", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_RECORD);
    // Only the last folder of the destination is made by the copy; a missing parent is an error,
    // with the same code as a missing source.
    EXPECT_EQ(KIVOFileCopyDirectory("/volume1/s", "/volume2/no/such/dst", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_RECORD);
    // A move into itself is refused, and the tree stays.
    WriteFile("/volume1/s/x", "x");
    KIVOCOPYOPTION mv{};
    mv.blMove = 1;
    EXPECT_EQ(KIVOFileCopyDirectory("/volume1/s", "/volume1/s/inner", &mv), -1);
    EXPECT_EQ(ReadFile("/volume1/s/x"), "x");
}

// Needs no volumes, so it is a plain TEST without the fixture: none of these paths is created, and
// the answer must come from the text alone.
TEST(CopyPaths, InShare)
{
    // In a share means at least one name below /volumeN/share: the share itself does not count,
    // with or without a slash at its end. A relative path, a doubled first slash and null all give
    // 0.
    const struct {
        const char* path;
        int in;
    } cases[] = {{"/volume1/share/dir", 1}, {"/volume1/share/a/b", 1}, {"/volume1/share", 0},
                 {"/volume1/share/", 0},   {"/volume1", 0},           {"/tmp/a/b/c", 0},
                 {"volume1/a/b", 0},       {"//volume1/a/b", 0},      {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(COPYIIsPathInShare(c.path), c.in) << (c.path ? c.path : "NULL");
}

}  // namespace
}  // namespace kivo::test
