// A share moved to the other volume by share set, and the same move killed
// at each of its steps: smb.conf and the cache agree afterwards, and the
// folder they name holds the whole share.
#include <gtest/gtest.h>

#include <csignal>
#include <db_185.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_copy.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "share_set_fixture.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {
namespace {

constexpr int kFiles = 40;

std::string Content(int i)
{
    return std::string(4000, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

class ShareSetMove : public ShareSetTest {
protected:
    void SetUp() override
    {
        ShareSetTest::SetUp();
        // A long comment makes smb.conf larger than any file of the share.
        WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
                  ShareSection("big", "/volume1/big", "\tcomment=\"" + std::string(60000, 'c') + "\"\n"));
        for (int i = 0; i < kFiles; ++i)
            WriteFile("/volume1/big/d" + std::to_string(i % 4) + "/f" + std::to_string(i), Content(i));
        WriteSideFile("/volume1/big", "side");
    }
    // The path smb.conf gives the share.
    static std::string ConfPath()
    {
        const std::string conf = ReadFile(SZF_SHARE_CONF);
        const size_t at = conf.find("[big]");
        const size_t p = conf.find("path=", at);
        return at == std::string::npos || p == std::string::npos ? ""
                                                                 : conf.substr(p + 5, conf.find('\n', p) - p - 5);
    }
    static bool WholeAt(const std::string& dir)
    {
        for (int i = 0; i < kFiles; ++i) {
            const std::string f = dir + "/d" + std::to_string(i % 4) + "/f" + std::to_string(i);
            if (!FileExists(f) || ReadFile(f) != Content(i))
                return false;
        }
        return true;
    }
    static int SetToVolume2(KIVOCOPYOPTION* pOpt)
    {
        Fields f{"big", "moved", "/volume2/big"};
        KIVOSHARE rec = f.Record();
        return KIVOShareSet("big", &rec, pOpt);
    }
    void ExpectAgreeingAndWhole(const char* when)
    {
        const std::string conf = ConfPath();
        ShareRec cached = Get("big");
        ASSERT_TRUE(cached) << when << std::hex << " 0x" << KVLIBCErrGet() << " " << KVLIBCErrGetFile() << ":" << std::dec << KVLIBCErrGetLine();
        EXPECT_EQ(conf, cached->szPath) << when;
        EXPECT_TRUE(WholeAt(conf)) << when << ": " << conf;
    }
};

TEST_F(ShareSetMove, ToTheOtherVolume)
{
    WriteFile("/etc/exports", "/volume1/big\t127.0.0.1(rw,sync)\n");
    static bool forbiddenDuringCopy;
    forbiddenDuringCopy = false;
    KIVOCOPYOPTION opt{};
    opt.pfnProgress = [](uint64_t, uint64_t) {
        forbiddenDuringCopy = forbiddenDuringCopy ||
                              ReadFile(SZF_SHARE_CONF).find("\tforbidden=") != std::string::npos;
    };
    ASSERT_EQ(SetToVolume2(&opt), 0) << std::hex << KVLIBCErrGet();
    EXPECT_TRUE(forbiddenDuringCopy);
    EXPECT_EQ(ConfPath(), "/volume2/big");
    EXPECT_EQ(ReadFile(SZF_SHARE_CONF).find("\tforbidden="), std::string::npos);
    EXPECT_TRUE(WholeAt("/volume2/big"));
    EXPECT_EQ(ReadSideFile("/volume2/big"), "side");
    EXPECT_FALSE(FileExists("/volume1/big"));
    EXPECT_FALSE(FileExists("/volume2/@tmp/big"));
    EXPECT_NE(ReadFile("/etc/exports").find("/volume2/big\t"), std::string::npos);
    EXPECT_EQ(ReadFile(kWriteBio), "0\n") << "RAID 5 under a new share folder";
    ExpectAgreeingAndWhole("after the move");
}

// Links move as links with their own text and pipes as pipes; what a link
// points at outside the share is neither read nor written (strictatime:
// any read of the folder or its file would move their access times).
TEST_F(ShareSetMove, LinksAndPipesArriveAsThemselves)
{
    MountedPseudo outside("/tmp/outside", "tmpfs");
    ASSERT_TRUE(outside.ok());
    MustRun("mount -o remount,strictatime /tmp/outside");
    WriteFile("/tmp/outside/dir/secret", "not the share's");
    const struct {
        const char *name, *target;
    } links[] = {{"abs", "/tmp/outside/dir/secret"}, {"d0/rel", "f0"},      {"up", "d1/f1"},
                 {"dangling", "/tmp/outside/gone"},    {"outdir", "/tmp/outside/dir"}};
    for (const auto& l : links)
        ASSERT_EQ(::symlink(l.target, (std::string("/volume1/big/") + l.name).c_str()), 0) << l.name;
    ASSERT_EQ(::mkfifo("/volume1/big/pipe", 0620), 0);
    ASSERT_EQ(::chmod("/volume1/big/pipe", 0620), 0);
    struct stat dirBefore, fileBefore;
    ASSERT_EQ(::lstat("/tmp/outside/dir", &dirBefore), 0);
    ASSERT_EQ(::lstat("/tmp/outside/dir/secret", &fileBefore), 0);
    ::sleep(1);  // a read now would give a later access time

    ASSERT_EQ(SetToVolume2(nullptr), 0) << std::hex << KVLIBCErrGet();
    ExpectAgreeingAndWhole("after the move");
    for (const auto& l : links) {
        const std::string p = std::string("/volume2/big/") + l.name;
        char buf[256] = "";
        ASSERT_GT(::readlink(p.c_str(), buf, sizeof buf - 1), 0) << p;
        EXPECT_STREQ(buf, l.target) << p;
    }
    struct stat st;
    ASSERT_EQ(::lstat("/volume2/big/pipe", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0620u);
    EXPECT_FALSE(FileExists("/volume1/big"));

    struct stat dirAfter, fileAfter;
    ASSERT_EQ(::lstat("/tmp/outside/dir", &dirAfter), 0);
    ASSERT_EQ(::lstat("/tmp/outside/dir/secret", &fileAfter), 0);
    EXPECT_EQ(dirAfter.st_atim.tv_sec, dirBefore.st_atim.tv_sec);
    EXPECT_EQ(dirAfter.st_atim.tv_nsec, dirBefore.st_atim.tv_nsec);
    EXPECT_EQ(fileAfter.st_atim.tv_nsec, fileBefore.st_atim.tv_nsec);
    EXPECT_EQ(fileAfter.st_mtim.tv_nsec, fileBefore.st_mtim.tv_nsec);
    EXPECT_EQ(fileAfter.st_uid, fileBefore.st_uid);
    EXPECT_EQ(ReadFile("/tmp/outside/dir/secret"), "not the share's");
    EXPECT_EQ(RunText("ls -A /tmp/outside /tmp/outside/dir"), "/tmp/outside:\ndir\n\n/tmp/outside/dir:\nsecret");
}

TEST_F(ShareSetMove, AFailedDumpLeavesTheShareWhereItWas)
{
    // smb.conf cannot be written once the forbid was: the store's dump fails.
    static bool bound;
    bound = false;
    KIVOCOPYOPTION opt{};
    opt.pfnProgress = [](uint64_t, uint64_t) {
        if (!bound)
            bound = kivo::test::Run("mount --bind /usr/kivo/etc /usr/kivo/etc && "
                                    "mount -o remount,ro,bind /usr/kivo/etc") == 0;
    };
    EXPECT_EQ(SetToVolume2(&opt), -1);
    ASSERT_TRUE(bound);
    MustRun("umount /usr/kivo/etc");
    EXPECT_EQ(ConfPath(), "/volume1/big");
    EXPECT_TRUE(WholeAt("/volume1/big"));
    EXPECT_FALSE(FileExists("/volume2/big"));
    EXPECT_FALSE(FileExists("/volume2/@tmp/big"));
    ExpectAgreeingAndWhole("after a failed dump");
}

// A process killed between the store and its dump: the cache it left is
// built again from smb.conf.
TEST_F(ShareSetMove, StoreWithoutItsDumpIsNotKept)
{
    const int status = InChild([] {
        PKIVOSHAREDB db = KIVOShareDBOpen();
        if (!db)
            return 1;
        if (KVLIBCBdbConfSyncTimeSet(db->pDb, 0) == 0)
            db->pDb->db->sync(db->pDb->db, 0);
        Fields f{"big", "moved", "/volume2/big"};
        KIVOSHARE rec = f.Record();
        if (KIVOShareDBSet(db, "big", &rec) != 0)
            return 2;
        ::raise(SIGKILL);
        return 3;
    });
    EXPECT_NE(status, 1);
    EXPECT_NE(status, 2);
    ExpectAgreeingAndWhole("stored, not dumped");
    EXPECT_EQ(ConfPath(), "/volume1/big");
}

// Where the share set is killed, and how.
enum class Kill { kAfterForbid, kMidCopy, kCopyPlaced, kAfterTheDump };

TEST_F(ShareSetMove, KilledAtEachStep)
{
    const struct {
        Kill kill;
        const char* name;
    } cases[] = {
        {Kill::kAfterForbid, "after the forbid"},
        {Kill::kMidCopy, "mid-copy"},
        {Kill::kCopyPlaced, "copy placed, before the store"},
        {Kill::kAfterTheDump, "after the dump"},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.kill == Kill::kCopyPlaced)
            InstallFake("/usr/kivo/bin/kivoacltool", "kill -9 $PPID");
        if (c.kill == Kill::kAfterTheDump) {
            // The copy destination follows the share: its detection run is the hook.
            WriteFile("/etc/kivoinfo.conf", "usbcopyfolder=\"big\"\n");
            InstallFake("/usr/kivo/bin/kivousbcam", "kill -9 $PPID");
        }
        const pid_t child = ::fork();
        if (child == 0) {
            KIVOCOPYOPTION opt{};
            if (c.kill == Kill::kMidCopy)
                opt.pfnProgress = [](uint64_t, uint64_t) {
                    static int calls;
                    if (++calls == kFiles / 2)
                        ::raise(SIGKILL);
                };
            _exit(SetToVolume2(&opt) == 0 ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        if (c.kill == Kill::kAfterForbid) {
            // The forbid's dump is followed by a second of waiting: the kill
            // comes in it, once the dump has had time to end.
            for (int i = 0; i < 500 && ReadFile(SZF_SHARE_CONF).find("\tforbidden=") == std::string::npos; ++i)
                ::usleep(10000);
            ::usleep(200000);
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << c.name << ": status " << status;
        InstallAclToolFake();
        InstallFake("/usr/kivo/bin/kivousbcam", "exit 1");
        ExpectAgreeingAndWhole(c.name);
    }
}

}  // namespace
}  // namespace kivo::test
