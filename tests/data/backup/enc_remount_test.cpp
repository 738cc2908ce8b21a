// Remounting an encrypted share after a restore, over a real ext4 /volume1:
// a recording stand-in answers for /bin/mount inside the device root (the
// kernel here has no eCryptfs), the lock of a failed remount goes through
// the share encryption and the share set for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>

#include "devroot.h"
#include "kivo_backup.h"
#include "kivo_log.h"
#include "kivo_share.h"
#include "kivo_share_enc.h"
#include "share_fixture.h"
#include "storage_fixture.h"
#include "tests/data/servicelink/mapped_volumes.h"

namespace kivo::test {
namespace {

// The spaces around the path make grep match a whole field of the mount table, so a look for
// /volume1/sec is not answered by a mount on /volume1/second.
bool Mounted(const std::string& dir)
{
    return Run("grep -q ' " + dir + " ' /proc/self/mounts") == 0;
}

class EncRemount : public MappedVolumesOver<ShareTest> {
protected:
    void SetUp() override
    {
        MappedVolumesOver<ShareTest>::SetUp();
        // The volume comes first: the lower folder, the mount point and the bind mount below are
        // all made on it.
        Lay({{2, 0, "/volume1", "rw"}});
        // Debian's mount of the root's /usr stays aside while the stand-in answers.
        debianMount_ = ReadFile("/usr/bin/mount");
        // The real program must be in debianMount_ by now, since TearDown writes it back from
        // there and has no other copy.
        InstallCannedTool("/bin/mount");
        // The tests compare the recorded calls as exact lists, so a record left by an earlier test
        // would make them fail.
        RemoveAll("/tmp/fake.mount.args");
        RemoveAll("/tmp/fake.mount.d");
        InstallUmountWrapper();
        WriteFile(SZF_SHARE_ENC_KEYCTL, ReadFile(SourceDir() + "/tools/devsim/fakes/keyctl"), 0755);
        RemoveAll("/tmp/fake.keyctl.args");
        RemoveAll("/var/log/kivobackup.log");
        // @1 takes the share's name: for sec the exported line holds "Remount of sec failed",
        // which the failure test looks for.
        WriteFile("/usr/kivo/kivosdk/texts/enu/events", "[12400000]\n12400016=Remount of @1 failed\n");
        WriteFile("/volume1/@sec@/ENCRYPTEDNAME", "ciphertext");
        ASSERT_EQ(::mkdir("/volume1/sec", 0777), 0);
        // A bind mount takes the place of the eCryptfs one: it makes /volume1/sec a real entry in
        // the mount table, which the lock can then really unmount.
        ASSERT_EQ(::mount("/volume1/@sec@", "/volume1/sec", nullptr, MS_BIND, nullptr), 0);
        // One share for each case: sec is encrypted and mounted, shut is encrypted but has no
        // mount, public is not encrypted.
        WriteConf(std::string(kGlobal) + ShareSection("sec", "/volume1/sec", "\tencryption=yes\n") +
                  ShareSection("shut", "/volume1/shut", "\tencryption=show\n") +
                  ShareSection("public", "/volume1/public"));
        // Cleared last, so that messages of the set-up cannot answer a test's search of the log.
        ClearSyslog();
    }
    void TearDown() override
    {
        ::umount2("/volume1/sec", MNT_DETACH);
        ::unlink("/usr/bin/mount");
        // The name was unlinked first, so this makes a new file with the saved bytes instead of
        // writing into whatever was installed under it.
        WriteFile("/usr/bin/mount", debianMount_, 0755);
        MappedVolumesOver<ShareTest>::TearDown();
    }
    static unsigned Status(const char* name)
    {
        ShareRec s = Get(name);
        return s ? s->statusFlags : ~0u;
    }
    // Exports the backup log with the enu texts, which SetUp wrote, and reads the export back; the
    // failure test counts one line for each event.
    static std::string BackupEvents()
    {
        if (KIVOLogExport(KIVO_LOG_CLASS_BACKUP, "/tmp/bkp.export", "enu") != 0)
            return "";
        return ReadFile("/tmp/bkp.export");
    }
    std::string debianMount_;
};

TEST_F(EncRemount, OpenShareIsRemountedByTheMountProgram)
{
    ASSERT_EQ(Status("sec"), unsigned(KIVO_SHARE_STATUS_ENCRYPTED));
    ASSERT_EQ(KIVOBkpEncShareRemount("sec", "/volume1/@sec@", "/volume1/sec"), 0);
    // The recorded program mounts nothing itself, so the exact argument line is the proof that a
    // remount was asked for, once and with the lower folder before the mount point.
    EXPECT_EQ(ReadFakeArgs("mount"), (std::vector<std::string>{"-t ecryptfs -o remount /volume1/@sec@ /volume1/sec"}));
    EXPECT_EQ(Status("sec"), unsigned(KIVO_SHARE_STATUS_ENCRYPTED));
    EXPECT_TRUE(Mounted("/volume1/sec"));
    EXPECT_EQ(BackupEvents(), "");
    // The keyring is cleared as part of locking, so an empty record shows that a remount that
    // worked locks nothing.
    EXPECT_TRUE(ReadFakeArgs("keyctl").empty());
}

TEST_F(EncRemount, FailedRemountLogsTheEventAndLocksTheShare)
{
    // 32 is the exit status with which mount reports a failed mount.
    CannedAnswer("mount", "", "", 32);
    ASSERT_EQ(KIVOBkpEncShareRemount("sec", "/volume1/@sec@", "/volume1/sec"), 0) << "the share was found";
    EXPECT_EQ(ReadFakeArgs("mount").size(), 1u);
    EXPECT_TRUE(SyslogContains("Remount /volume1/sec failed."));
    const std::string events = BackupEvents();
    // rfind from position 0 can match only at the very start, so this checks the first field of
    // the first line.
    EXPECT_EQ(events.rfind("2\t", 0), 0u) << events;
    EXPECT_NE(events.find("Remount of sec failed"), std::string::npos) << events;
    EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), 1) << events;
    // Locked: unmounted, the folder gone, the lower data kept, the record stored.
    EXPECT_EQ(Status("sec") & 3, unsigned(KIVO_SHARE_STATUS_ENCRYPTED | KIVO_SHARE_STATUS_LOCKED));
    EXPECT_FALSE(Mounted("/volume1/sec"));
    EXPECT_FALSE(FileExists("/volume1/sec"));
    EXPECT_EQ(ReadFile("/volume1/@sec@/ENCRYPTEDNAME"), "ciphertext");
    EXPECT_EQ(ReadFakeArgs("umount"), (std::vector<std::string>{"-fk /volume1/sec"}));
    EXPECT_EQ(ReadFakeArgs("keyctl"), (std::vector<std::string>{"clear @u"}));
}

TEST_F(EncRemount, NothingRunsForALockedOrPlainShareOrBadInput)
{
    // mount is set to fail, so a call that did reach it would log an event and lock the share, and
    // the checks at the end would show it.
    CannedAnswer("mount", "", "", 32);
    // 0 means that the share was found, even where there is nothing to remount; a share that is
    // missing or an argument that is refused gives -1.
    EXPECT_EQ(KIVOBkpEncShareRemount("shut", "/volume1/@shut@", "/volume1/shut"), 0);
    EXPECT_EQ(KIVOBkpEncShareRemount("public", "/volume1/@public@", "/volume1/public"), 0);
    EXPECT_EQ(KIVOBkpEncShareRemount("nosuch", "/volume1/@nosuch@", "/volume1/nosuch"), -1);
    EXPECT_TRUE(SyslogContains("Fail get the share :[nosuch]."));
    EXPECT_EQ(KIVOBkpEncShareRemount("sec", nullptr, "/volume1/sec"), -1);
    EXPECT_EQ(KIVOBkpEncShareRemount(nullptr, "/volume1/@sec@", "/volume1/sec"), -1);
    // Folders that mount would read as options.
    EXPECT_EQ(KIVOBkpEncShareRemount("sec", "-oexec", "/volume1/sec"), -1);
    EXPECT_EQ(KIVOBkpEncShareRemount("sec", "/volume1/@sec@", "--bind"), -1);
    EXPECT_TRUE(ReadFakeArgs("mount").empty());
    EXPECT_EQ(BackupEvents(), "");
    EXPECT_EQ(Status("sec"), unsigned(KIVO_SHARE_STATUS_ENCRYPTED));
}

}  // namespace
}  // namespace kivo::test
