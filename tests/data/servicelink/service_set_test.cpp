// Placing a service on a volume: folders made, data moved between two real
// ext4 volumes, the link pointed at the new place, and the failures that
// leave the data where they were.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "devroot.h"
#include "kill_loop.h"
#include "kivo_copy.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/volume_move_lock.h"
#include "kivo_sdk_error.h"
#include "kivo_service_link.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "mapped_volumes.h"
#include "tests/fakes/kivoacltool.h"

using namespace kivo::test;

namespace {

class ServiceSet : public MappedVolumes {
protected:
    void SetUp() override
    {
        MappedVolumes::SetUp();
        Lay({{2, 0, "/volume1", "rw", 32}, {3, 0, "/volume2", "rw", 32}, {4, 0, "/volume3", "rw", 8}});
    }
};

TEST_F(ServiceSet, DownloadMovesToTheNewVolumeAndIsRelinked)
{
    MustRun("mkdir -p /volume1/@download/sub && echo one > /volume1/@download/a && "
            "echo two > /volume1/@download/sub/b");
    ASSERT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume1/@download"), 0);
    ASSERT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume2"), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume2/@download/a"), "one\n");
    EXPECT_EQ(ReadFile("/volume2/@download/sub/b"), "two\n");
    EXPECT_NE(access("/volume1/@download", F_OK), 0);
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume2/@download");
    KIVOSERVICEINFO s;
    EXPECT_EQ(KIVOServiceSettingGet(KIVO_SERVICE_ID_DOWNLOAD, &s), 1);
    EXPECT_STREQ(s.szVolume, "/volume2");
}

TEST_F(ServiceSet, DatabaseFolderMadeAndLinkedWithoutAMove)
{
    MustRun("mkdir -p /volume2/@database/mysql && echo keep > /volume2/@database/mysql/t");
    ASSERT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_MYSQL, "/volume1"), 0);
    for (const char *p : {"/volume1/@database", "/volume1/@database/mysql"}) {
        const struct stat st = Lstat(p);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << p;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << p;
        EXPECT_EQ(st.st_uid, 1024u) << p;
        EXPECT_EQ(st.st_gid, 100u) << p;
    }
    EXPECT_EQ(LinkOf("/var/services/mysql"), "/volume1/@database/mysql");
    EXPECT_EQ(ReadFile("/volume2/@database/mysql/t"), "keep\n");  // not linked: nothing moved
}

// The data folder on a long volume path is made and linked whole, never cut
// to the length of a service name; one longer than a path is refused.
TEST_F(ServiceSet, ALongVolumePathGivesTheWholeFolder)
{
    const std::string vol = "/volume1/" + std::string(48, 'v');
    MustRun("mkdir -p " + vol);
    ASSERT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_MYSQL, vol.c_str()), 0) << std::hex << KVLIBCErrGet();
    EXPECT_TRUE(S_ISDIR(Lstat(vol + "/@database/mysql").st_mode));
    EXPECT_EQ(LinkOf("/var/services/mysql"), vol + "/@database/mysql");

    const std::string tooLong = "/volume1/" + std::string(4100, 'w');
    EXPECT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, tooLong.c_str()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(LinkOf("/var/services/download"), "");
}

TEST_F(ServiceSet, SameVolumeNeitherMovesNorRelinks)
{
    MustRun("mkdir -p /volume1/@download && echo x > /volume1/@download/f");
    ASSERT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume1/@download"), 0);
    const ino_t link = Lstat("/var/services/download").st_ino;
    for (const char *vol : {"/volume1", "/volume1/", "/volume1//"}) {
        ASSERT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, vol), 0) << vol;
        EXPECT_EQ(Lstat("/var/services/download").st_ino, link) << vol;  // the same link, not a new one
        EXPECT_EQ(ReadFile("/volume1/@download/f"), "x\n");
        EXPECT_NE(access("/volume1/@tmp", F_OK), 0) << vol;
    }
}

TEST_F(ServiceSet, ATargetTooSmallRefusesBeforeAnythingIsCopied)
{
    MustRun("mkdir -p /volume1/@download && head -c 12582912 /dev/urandom > /volume1/@download/big");
    ASSERT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume1/@download"), 0);
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume3"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_TARGET_TOO_SMALL);
    EXPECT_EQ(Lstat("/volume1/@download/big").st_size, 12582912);
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume1/@download");
    EXPECT_NE(access("/volume3/@tmp/@download", F_OK), 0);
}

// Runs fn in a child, which gets the descriptor to write one byte to once it
// holds what it holds; returns the child once that byte (put in *byte) came,
// -1 when it never did.
pid_t StartHolder(const std::function<int(int ready)> &fn, char *byte)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        _exit(fn(ready[1]));
    }
    close(ready[1]);
    const bool came = child > 0 && read(ready[0], byte, 1) == 1;
    close(ready[0]);
    if (child > 0 && !came) {
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

TEST_F(ServiceSet, MovesIntoOneVolumeWaitForEachOther)
{
    MustRun("mkdir -p /volume1/@download && echo x > /volume1/@download/f");
    ASSERT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume1/@download"), 0);
    RemoveAll("/tmp/moved-first");
    char c = 0;
    const pid_t child = StartHolder(
        [](int ready) {
            // Another move into /volume2 holds the volume for a while.
            kivo::VolumeMoveLock lock("/volume2/");
            const char held = lock.Held() ? 'y' : 'n';
            (void)!write(ready, &held, 1);
            usleep(500 * 1000);
            WriteFile("/tmp/moved-first", "done\n");
            return 0;
        },
        &c);
    ASSERT_GT(child, 0);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume2"), 0);
    EXPECT_EQ(access("/tmp/moved-first", F_OK), 0) << "the move did not wait for the volume";
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ReadFile("/volume2/@download/f"), "x\n");
}

TEST_F(ServiceSet, AMoveTakesItsVolumeLockInAFolderOfRootsOwn)
{
    // A lock folder others could write to cannot keep moves apart: it is put
    // aside for one of root's own, and the move goes on under its lock.
    MustRun("mkdir -p /volume1/@download && echo x > /volume1/@download/f && rm -rf /tmp/lock && "
            "mkdir -m 0777 /tmp/lock && touch /tmp/lock/lock_volmove_volume2 && chmod 0666 /tmp/lock/*");
    ASSERT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume1/@download"), 0);
    EXPECT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume2"), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume2/@download/f"), "x\n");
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume2/@download");
    struct stat st;
    ASSERT_EQ(lstat("/tmp/lock", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(lstat("/tmp/lock/lock_volmove_volume2", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    MustRun("rm -rf /tmp/lock.aside.*");
}

// The share move's copy is held at its first cancel check, inside the copy.
int g_ready = -1;
int SlowFirstCancelCheck()
{
    static bool first = true;
    if (std::exchange(first, false)) {
        const char c = 'y';
        (void)!write(g_ready, &c, 1);
        usleep(500 * 1000);
        WriteFile("/tmp/share-moved-first", "done\n");
    }
    return 0;
}

TEST_F(ServiceSet, AShareMoveAndAServiceMoveIntoOneVolumeWaitForEachOther)
{
    InstallAclToolFake();
    MustRun("mkdir -p /volume1/data /volume1/@download && echo s > /volume1/data/s && "
            "echo x > /volume1/@download/f");
    ASSERT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume1/@download"), 0);
    RemoveAll("/tmp/share-moved-first");
    char c = 0;
    const pid_t child = StartHolder(
        [](int ready) {
            g_ready = ready;
            KIVOCOPYOPTION opt{};
            opt.pfnCancel = SlowFirstCancelCheck;
            return KIVOShareMove("/volume1/data", "/volume2/data", SHARE_MOVE_ALL, &opt) == 0 ? 0 : 1;
        },
        &c);
    ASSERT_GT(child, 0);
    EXPECT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume2"), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(access("/tmp/share-moved-first", F_OK), 0) << "the service move did not wait for the share move";
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile("/volume2/data/s"), "s\n");
    EXPECT_EQ(ReadFile("/volume2/@download/f"), "x\n");
}

TEST_F(ServiceSet, ByShareName)
{
    // Case matters, and the spool's share is named printer.
    for (const char *name : {"Web", "DOWNLOAD", "spool", ""})
        EXPECT_EQ(KIVOServiceShareSetByName(name), -1) << name;
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceShareSetByName(nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    // Not linked: data found on /volume2 win over the first volume.
    MustRun("mkdir -p /volume2/@database/pgsql");
    ASSERT_EQ(KIVOServiceShareSetByName("pgsql"), 0);
    EXPECT_EQ(LinkOf("/var/services/pgsql"), "/volume2/@database/pgsql");
    ASSERT_EQ(KIVOServiceShareSetByName("printer"), 0);
    EXPECT_EQ(LinkOf("/var/services/printer"), "/volume1/@spool");
    EXPECT_EQ(Lstat("/volume1/@spool").st_uid, 1024u);
    // Linked: stays where it is.
    ASSERT_EQ(KIVOServiceShareSetByName("pgsql"), 0);
    EXPECT_EQ(LinkOf("/var/services/pgsql"), "/volume2/@database/pgsql");
}

TEST(ServiceSetArgs, BadArguments)
{
    for (const char *vol : {static_cast<const char *>(nullptr), ""}) {
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, vol), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceSet(12, "/volume1"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    KIVOSERVICEINFO s{};
    for (const char *vol : {static_cast<const char *>(nullptr), ""}) {
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOServiceVolumeChange(&s, vol), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(KIVOServiceVolumeChange(nullptr, "/volume1"), -1);
    s.shareKind = KIVO_SERVICE_SHARE_SHARE;
    EXPECT_EQ(KIVOServiceVolumeChange(&s, "/volume2"), 0);  // share data move with their share
}

}  // namespace

namespace {

// A USB disk: the copy goes through its "@tmp" and takes the folder's place
// only when whole.
class ServiceSetExternal : public ServiceSet {
protected:
    void SetUp() override
    {
        ServiceSet::SetUp();
        usb_ = std::make_unique<MountedVolume>("/volumeUSB1/usbshare1", "ext4", 8);
        ASSERT_TRUE(usb_->ok());
        MustRun("mkdir -p /volume1/@download/sub && echo one > /volume1/@download/a && "
                "echo two > /volume1/@download/sub/b");
        ASSERT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume1/@download"), 0);
    }
    void TearDown() override
    {
        usb_.reset();
        RemoveAll("/volumeUSB1");
        ServiceSet::TearDown();
    }
    std::unique_ptr<MountedVolume> usb_;
};

TEST_F(ServiceSetExternal, DownloadMovesOntoTheDiskAndIsRelinked)
{
    WriteFile("/volumeUSB1/usbshare1/@tmp/stale", "left over\n");
    ASSERT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, "/volumeUSB1/usbshare1"), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1/@download/a"), "one\n");
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1/@download/sub/b"), "two\n");
    EXPECT_EQ(Lstat("/volumeUSB1/usbshare1/@download").st_mode & 07777, 0777u);
    EXPECT_NE(access("/volume1/@download", F_OK), 0);
    EXPECT_EQ(LinkOf("/var/services/download"), "/volumeUSB1/usbshare1/@download");
    EXPECT_NE(access("/volumeUSB1/usbshare1/@tmp/stale", F_OK), 0);
    EXPECT_NE(access("/volumeUSB1/usbshare1/@tmp/@download", F_OK), 0);
    KIVOSERVICEINFO s;
    EXPECT_EQ(KIVOServiceSettingGet(KIVO_SERVICE_ID_DOWNLOAD, &s), 1);
    EXPECT_STREQ(s.szVolume, "/volumeUSB1/usbshare1");
}

// Empty files pass the free-space test by their bytes, but each takes an
// inode the small disk runs out of: some entries fail in the middle of the copy.
TEST_F(ServiceSetExternal, AMoveWithFailingEntriesKeepsTheWholeSource)
{
    struct statvfs vfs;
    ASSERT_EQ(statvfs("/volumeUSB1/usbshare1", &vfs), 0);
    const int files = static_cast<int>(vfs.f_favail) + 64;
    for (int i = 0; i < files; ++i) {
        const std::string f = "/volume1/@download/sub/e" + std::to_string(i);
        const kivo::UniqueFd fd(open(f.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd) << f;
    }
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, "/volumeUSB1/usbshare1"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_COPY_FAILED);
    EXPECT_EQ(ReadFile("/volume1/@download/a"), "one\n");
    EXPECT_EQ(ReadFile("/volume1/@download/sub/b"), "two\n");
    for (int i = 0; i < files; ++i)
        ASSERT_EQ(access(("/volume1/@download/sub/e" + std::to_string(i)).c_str(), F_OK), 0) << i;
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume1/@download");
    EXPECT_NE(access("/volumeUSB1/usbshare1/@tmp/@download", F_OK), 0);
    EXPECT_NE(access("/volumeUSB1/usbshare1/@download/a", F_OK), 0);
}

}  // namespace

namespace {

class ServiceMoveKilled : public kivo::test::MappedVolumes {};

// Files of a run: 8 of 16 KiB, each its own pattern.
bool WholeCopyIn(const std::string& dir)
{
    for (int i = 0; i < 8; ++i) {
        const std::string body = ReadFile(dir + "/f" + std::to_string(i));
        if (body != std::string(16384, static_cast<char>('a' + i)))
            return false;
    }
    return true;
}

TEST_F(ServiceMoveKilled, AWholeCopyAlwaysRemains)
{
    Lay({{2, 0, "/volume1", "rw", 32}, {3, 0, "/volume2", "rw", 32}});
    std::string make = "mkdir -p /volume1/@download";
    for (int i = 0; i < 8; ++i)
        make += " && head -c 16384 /dev/zero | tr '\\0' '" + std::string(1, static_cast<char>('a' + i)) +
                "' > /volume1/@download/f" + std::to_string(i);
    auto prepare = [&] {
        kivo::test::Run("rm -rf /volume1/@download /volume1/@tmp /volume2/@download /volume2/@tmp");
        MustRun(make);
        ASSERT_EQ(KIVOServiceLinkSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume1/@download"), 0);
    };
    auto move = [] { return KIVOServiceSet(KIVO_SERVICE_ID_DOWNLOAD, "/volume2") == 0 ? 0 : 1; };
    // How long a whole move takes here bounds the moments to kill it at.
    prepare();
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(InChild(move), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(WholeCopyIn("/volume2/@download"));

    // A killed move leaves its removal of the old tree running on its own:
    // the loop waits for it before the next run lays a new tree there. 120
    // kills inside the move: one that removed the old tree before the new one
    // took its place left no whole copy within 80 kills over three seeds
    // (make soak runs 1,000).
    KillLoop loop("killed service moves", 355, 120, whole);
    int oldKept = 0;
    while (loop.More()) {
        prepare();
        loop.KillWithin(move);
        const bool oldWhole = WholeCopyIn("/volume1/@download");
        oldKept += oldWhole;
        ASSERT_TRUE(oldWhole || WholeCopyIn("/volume2/@download"))
            << "draw " << loop.draws() << " (seed " << loop.seed() << "): no whole copy left";
    }
    loop.ExpectAllLanded();
    std::printf("killed moves: the old folder whole in %d of %d\n", oldKept, loop.draws());
}

}  // namespace
