#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "enc_fixture.h"
#include "kivo_share_delete.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

bool Mounted(const std::string& dir)
{
    // The spaces on both sides match the mount point as a whole field: "/volume1/sec" finds
    // neither "/volume1/sec2" nor a line that merely starts with the path as its source.
    return Run("grep -q ' " + dir + " ' /proc/mounts") == 0;
}

// Keeps the set-id and sticky bits along with the permissions. A path that cannot be read by stat
// gives 0, the same as a folder with no permissions.
mode_t Mode(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A plug-in of the encryption event that logs its phase and environment.
void InstallPlugin()
{
    const std::string path = "/usr/libexec/share_encryption_action/log";
    // The version query exits before the log line, so only the phases are recorded. The first
    // phase of an unlock, for example, writes "--pre decrypt 0 sec /volume1/sec". The environment
    // goes to a file of its own, to be searched for the passphrase.
    WriteFile(path,
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
              "echo \"$1 $ENC_ACTION $RESULT $SHARE_NAME $SHARE_PATH\" >> /tmp/plugins.log\n"
              "env >> /tmp/plugins.env\n",
              0755);
    ::chmod(path.c_str(), 0755);
    // The plug-in appends to both files, so lines of an earlier test would spoil the exact
    // comparison of the log.
    RemoveAll("/tmp/plugins.log");
    RemoveAll("/tmp/plugins.env");
}

// Starts with a saved key and a lower folder but no mounted share, and no record: a test that
// wants one makes it with Locked().
class Encryption : public EncTest {
protected:
    void SetUp() override
    {
        EncTest::SetUp();
        // Run is qualified because testing::Test has a member of that name which would hide it.
        // The unmount has to come before the removal, which would otherwise reach through the
        // mount into the lower folder; its failure is ignored, as usually nothing is mounted. The
        // umount record goes last, so the tests count only their own unmounts.
        kivo::test::Run("umount /volume1/sec 2>/dev/null; rm -rf /volume1/sec /volume1/@sec@ /tmp/fake.umount.args");
        auto r = Request("sec", "pw", SHARE_ENC_MODE_PLAIN);
        ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_SAVE, r.get()), 0);
        ::mkdir("/volume1/@sec@", 0777);
        WriteFile("/volume1/@sec@/ENCRYPTEDNAME", "ciphertext");
    }
    void TearDown() override { kivo::test::Run("umount /volume1/sec 2>/dev/null"); }

    // The returned record must outlive the requests that point to it, since the actions write the
    // new status and key length back into it.
    ShareRec Locked(int lenEncKey = 32)
    {
        Fields f{"sec", "", "/volume1/sec"};
        f.status = KIVO_SHARE_STATUS_ENCRYPTED | KIVO_SHARE_STATUS_LOCKED;
        f.lenEncKey = lenEncKey;
        return Record(f);
    }
    // Unlocks with the caller's record and the key length.
    int Unlock(PKIVOSHARE p, const std::string& pass, int keyBytes)
    {
        // Request() has no argument for the key length, so it is set afterwards; 0 leaves the
        // choice to the action.
        auto r = Request("sec", pass, SHARE_ENC_MODE_PLAIN, p);
        r->keyBytes = static_cast<uint16_t>(keyBytes);
        return KIVOShareEncryptionAction(SHARE_ENC_UNLOCK, r.get());
    }
};

TEST_F(Encryption, LowerFolderPath)
{
    // The lower folder sits beside the share's folder, with the last part of the path between two
    // @ signs: "/volume2/data" gives "/volume2/@data@".
    auto data = Record({"data", "", "/volume2/data"});
    auto r = Request("data", "", 0, data.get());
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_PATH_GET, r.get()), 0);
    EXPECT_STREQ(r->szEncPath, "/volume2/@data@");
    // A path already in the request wins over the one derived from the record.
    std::strcpy(r->szEncPath, "/volume1/kept");
    EXPECT_EQ(KIVOShareEncryptionPathGet(r.get()), 0);
    EXPECT_STREQ(r->szEncPath, "/volume1/kept");
    // Without a slash there is no parent folder to put the lower folder in, and without a record
    // there is no path at all; both fail.
    auto noSlash = Record({"x", "", "volume1"});
    EXPECT_EQ(KIVOShareEncryptionPathGet(Request("x", "", 0, noSlash.get()).get()), -1);
    EXPECT_EQ(KIVOShareEncryptionPathGet(Request("x").get()), -1);
}

TEST_F(Encryption, UnknownActionRunsNoPlugin)
{
    InstallPlugin();
    // No log file at all means that not even the --pre phase ran: the action number is checked
    // before the plug-ins are called.
    EXPECT_EQ(KIVOShareEncryptionAction(9, Request("sec").get()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CONVERSION);
    EXPECT_FALSE(FileExists("/tmp/plugins.log"));
}

TEST_F(Encryption, UnlockMountsOverTheLowerFolderThenLockUnmounts)
{
    InstallPlugin();
    // Record and request both give key length 0, so the 32 expected in the mount options is the
    // default.
    auto rec = Locked(0);
    ASSERT_EQ(Unlock(rec.get(), "pw", 0), 0);
    EXPECT_EQ(rec->statusFlags & 3, unsigned(KIVO_SHARE_STATUS_ENCRYPTED));
    EXPECT_TRUE(Mounted("/volume1/sec"));
    EXPECT_TRUE(FileExists("/volume1/sec/ENCRYPTEDNAME"));
    EXPECT_EQ(ReadFile("/tmp/fake.mount.ecryptfs.pass"), "pw\n");
    const auto args = ReadFakeArgs("mount.ecryptfs");
    // Has to stop the test here, as args[0] below would be out of range with no mount recorded.
    ASSERT_EQ(args.size(), 1u);
    // Key length 0 mounts with 32; the passphrase file is gone after the mount.
    EXPECT_NE(args[0].find("/volume1/@sec@ /volume1/sec -o key=passphrase:passphrase_passwd_file=/usr/kivo/etc/.encrypt/"),
              std::string::npos)
        << args[0];
    EXPECT_NE(args[0].find(",ecryptfs_cipher=aes,ecryptfs_key_bytes=32,ecryptfs_passthrough=n,no_sig_cache,"
                           "ecryptfs_enable_filename_crypto"),
              std::string::npos);
    for (const auto& e : KeyDir())
        EXPECT_EQ(e.find(".mount"), std::string::npos) << e;

    // Unlocking an open share succeeds without a second mount, but still runs the plug-ins, as the
    // log below shows.
    auto again = Request("sec", "pw", SHARE_ENC_MODE_PLAIN, rec.get());
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_UNLOCK, again.get()), 0);  // open already
    EXPECT_EQ(ReadFakeArgs("mount.ecryptfs").size(), 1u);

    auto lock = Request("sec", "", 0, rec.get());
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_LOCK, lock.get()), 0) << EveryArgumentAndLog();
    EXPECT_EQ(rec->statusFlags & 3, 3u);
    EXPECT_FALSE(Mounted("/volume1/sec"));
    EXPECT_EQ(Mode("/volume1/sec"), 0u);
    EXPECT_TRUE(FileExists("/volume1/@sec@/ENCRYPTEDNAME"));
    // Compares the whole list, so a second or a differently worded unmount would fail too.
    EXPECT_EQ(ReadFakeArgs("umount"), (std::vector<std::string>{"-fk /volume1/sec"}));
    EXPECT_EQ(ReadFakeArgs("keyctl"), (std::vector<std::string>{"clear @u"}));
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_LOCK, lock.get()), 0);  // locked already
    EXPECT_EQ(ReadFakeArgs("umount").size(), 1u);

    // Two unlocks and two locks make four pairs of lines, since the calls that found nothing to do
    // announce themselves as well.
    EXPECT_EQ(ReadFile("/tmp/plugins.log"),
              "--pre decrypt 0 sec /volume1/sec\n--post decrypt 0 sec /volume1/sec\n"
              "--pre decrypt 0 sec /volume1/sec\n--post decrypt 0 sec /volume1/sec\n"
              "--pre encrypt 0 sec /volume1/sec\n--post encrypt 0 sec /volume1/sec\n"
              "--pre encrypt 0 sec /volume1/sec\n--post encrypt 0 sec /volume1/sec\n");
    const std::string env = ReadFile("/tmp/plugins.env");
    // Matches a variable whose value ends in an equals sign and the passphrase or is exactly the
    // passphrase, as in "NAME=pw".
    EXPECT_EQ(env.find("=pw\n"), std::string::npos);
    EXPECT_EQ(EveryArgumentAndLog().find("pw\n"), std::string::npos);
}

TEST_F(Encryption, KeyLength16AndMissingFoldersMade)
{
    // Neither folder is usable at the start: the lower one is missing and a plain file stands
    // where the mount belongs. Unlock has to replace both with folders.
    RemoveAll("/volume1/@sec@");
    WriteFile("/volume1/sec", "a file in the way");
    auto rec = Locked(32);
    ASSERT_EQ(Unlock(rec.get(), "pw", 16), 0);
    // The 16 of the request beats the 32 of the record and is written back to it.
    EXPECT_EQ(rec->lenEncKey, 16);
    EXPECT_NE(ReadFakeArgs("mount.ecryptfs")[0].find("ecryptfs_key_bytes=16,"), std::string::npos);
    EXPECT_EQ(Mode("/volume1/@sec@"), 0777u);
    EXPECT_TRUE(Mounted("/volume1/sec"));
}

// A wrong passphrase never reaches the mount; a mount that fails or leaves
// nothing mounted keeps the share locked, and the result and RESULT say so.
TEST_F(Encryption, UnlockFailuresKeepTheShareLocked)
{
    InstallPlugin();
    auto rec = Locked();
    EXPECT_EQ(Unlock(rec.get(), "nope", 32), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_BAD_KEY);
    EXPECT_TRUE(ReadFakeArgs("mount.ecryptfs").empty());

    WriteFile("/tmp/fake.mount.ecryptfs.fail", "");
    EXPECT_EQ(Unlock(rec.get(), "pw", 32), -1);
    EXPECT_NE(KVLIBCErrGet(), 0);
    EXPECT_EQ(rec->statusFlags & 3, 3u);
    RemoveAll("/tmp/fake.mount.ecryptfs.fail");

    // A mount program that says 0 but mounts nothing.
    WriteFile(SZF_SHARE_ENC_MOUNT, "#!/bin/sh\nexit 0\n", 0755);
    // An exit status of 0 is not enough: the share counts as open only when the folder is really
    // mounted.
    EXPECT_EQ(Unlock(rec.get(), "pw", 32), -1);
    EXPECT_EQ(rec->statusFlags & 3, 3u);
    EXPECT_FALSE(Mounted("/volume1/sec"));
    // RESULT is 0 in the --pre phase, when there is no outcome yet, and -1 after each of the three
    // failures.
    EXPECT_EQ(ReadFile("/tmp/plugins.log"),
              "--pre decrypt 0 sec /volume1/sec\n--post decrypt -1 sec /volume1/sec\n"
              "--pre decrypt 0 sec /volume1/sec\n--post decrypt -1 sec /volume1/sec\n"
              "--pre decrypt 0 sec /volume1/sec\n--post decrypt -1 sec /volume1/sec\n");
}

TEST_F(Encryption, LockKeepsAShareWhoseUnmountFails)
{
    auto rec = Locked();
    ASSERT_EQ(Unlock(rec.get(), "pw", 32), 0);
    // From here to the last line only EXPECT is used: an ASSERT that failed would return early and
    // leave the canned umount in place for TearDown.
    InstallCannedTool("/bin/umount");
    CannedAnswer("umount", "", "", 32);
    auto lock = Request("sec", "", 0, rec.get());
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_LOCK, lock.get()), -1);
    EXPECT_EQ(rec->statusFlags & 3, unsigned(KIVO_SHARE_STATUS_ENCRYPTED));
    EXPECT_TRUE(Mounted("/volume1/sec"));
    // The keyring is cleared only after a successful unmount; here the share is still open and in
    // use.
    EXPECT_TRUE(ReadFakeArgs("keyctl").empty());
    // TearDown unmounts with this tool, and the canned one would leave the share mounted for the
    // next test.
    InstallUmountWrapper();
}

// The mount table decides, never the record: a share stored open whose mount
// is gone is mounted again, one stored locked that is mounted is unmounted,
// and another file system on the folder is never mounted over.
TEST_F(Encryption, LockAndUnlockGoByWhatIsMounted)
{
    auto rec = Locked();
    rec->statusFlags &= ~KIVO_SHARE_STATUS_LOCKED;  // says open, nothing mounted
    ASSERT_EQ(Unlock(rec.get(), "pw", 32), 0);
    EXPECT_TRUE(Mounted("/volume1/sec"));
    EXPECT_EQ(ReadFakeArgs("mount.ecryptfs").size(), 1u);
    EXPECT_TRUE(FileExists("/volume1/sec/ENCRYPTEDNAME"));

    rec->statusFlags |= KIVO_SHARE_STATUS_LOCKED;  // says locked, still mounted
    EXPECT_EQ(Unlock(rec.get(), "nope", 32), -1) << "only its key calls it open";
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_BAD_KEY);
    EXPECT_EQ(rec->statusFlags & 3, 3u);
    ASSERT_EQ(Unlock(rec.get(), "pw", 32), 0);
    EXPECT_EQ(ReadFakeArgs("mount.ecryptfs").size(), 1u) << "an open share is not mounted twice";
    EXPECT_EQ(rec->statusFlags & 3, unsigned(KIVO_SHARE_STATUS_ENCRYPTED));
    rec->statusFlags |= KIVO_SHARE_STATUS_LOCKED;
    auto lock = Request("sec", "", 0, rec.get());
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_LOCK, lock.get()), 0);
    EXPECT_FALSE(Mounted("/volume1/sec"));
    EXPECT_EQ(ReadFakeArgs("umount"), (std::vector<std::string>{"-fk /volume1/sec"}));

    // Something other than the share's own mount now covers the folder. The right passphrase does
    // not help, and the mount count stays at 1.
    MountedPseudo other("/volume1/sec", "tmpfs");
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(Unlock(rec.get(), "pw", 32), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_MOUNT_POINTS);
    EXPECT_EQ(ReadFakeArgs("mount.ecryptfs").size(), 1u);
}

// A request naming only the share is stored through share set when it is
// done; without that store it changes nothing.
TEST_F(Encryption, ByNameNotEncryptedOrNotFoundStoresNothing)
{
    WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public"));
    const std::string conf = ReadFile(SZF_SHARE_CONF);
    // The share exists but is not encrypted, so lock and unlock have nothing to do and report
    // success.
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_LOCK, Request("public").get()), 0);
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_UNLOCK, Request("public", "pw", SHARE_ENC_MODE_PLAIN).get()), 0);
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_LOCK, Request("nosuch").get()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_NOT_FOUND);
    EXPECT_EQ(ReadFile(SZF_SHARE_CONF), conf);
    EXPECT_TRUE(ReadFakeArgs("umount").empty());
}

TEST_F(Encryption, RemovingTheEncryptionPutsTheDataInTheFolderThenDropsTheKeys)
{
    auto rec = Locked();
    ASSERT_EQ(Unlock(rec.get(), "pw", 32), 0);
    auto r = Request("sec", "", 0, rec.get());
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_REMOVE, r.get()), 0) << EveryArgumentAndLog();
    EXPECT_FALSE(Mounted("/volume1/sec"));
    // Nothing is mounted any more, so this reads the folder's own file, moved out of the lower
    // folder.
    EXPECT_EQ(ReadFile("/volume1/sec/ENCRYPTEDNAME"), "ciphertext");
    EXPECT_FALSE(FileExists("/volume1/@sec@"));
    EXPECT_TRUE(KeyDir().empty());

    // When the data cannot be put back the keys stay.
    auto again = Record({"sec", "", "/volume1/sec", "", "", "", KIVO_SHARE_GUEST_NONE, 1, 0,
                         KIVO_SHARE_STATUS_ENCRYPTED | KIVO_SHARE_STATUS_LOCKED});
    // The lower folder went with the first removal, so there is no data to put back this time. The
    // two entries that must stay are the key and its backup.
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_SAVE, Request("sec", "pw", SHARE_ENC_MODE_PLAIN).get()), 0);
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_REMOVE, Request("sec", "", 0, again.get()).get()), -1);
    EXPECT_EQ(KeyDir().size(), 2u);
    // A request by name alone is refused, because removing the encryption needs the record.
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_REMOVE, Request("sec").get()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

}  // namespace
