// Share set turning a share into an encrypted one and back, over the
// stand-ins of the eCryptfs tools (the mount binds the lower folder).
#include <gtest/gtest.h>

#include <string>

#include "devroot.h"
#include "kivo_share_enc.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "share_set_fixture.h"

namespace kivo::test {
namespace {

// Distinctive enough that finding it in an argument, an environment or the log can only be a leak.
constexpr const char* kSecret = "Sesame-4-the-test";

// Adds the encryption tools and two data files to the share "data" of the base fixture. No key is
// saved by SetUp: each test calls SaveKey() before it encrypts or unlocks.
class ShareSetEnc : public ShareSetTest {
protected:
    void SetUp() override
    {
        ShareSetTest::SetUp();
        const std::string fake = SourceDir() + "/tools/devsim/fakes/";
        // One script serves under all three names.
        for (const char* tool :
             {"ecryptfs-wrap-passphrase", "ecryptfs-unwrap-passphrase", "ecryptfs-rewrap-passphrase"})
            WriteFile(std::string("/usr/kivo/sbin/") + tool, ReadFile(fake + "ecryptfs_passphrase"), 0755);
        WriteFile(SZF_SHARE_ENC_MOUNT, ReadFile(fake + "mount.ecryptfs"), 0755);
        WriteFile(SZF_SHARE_ENC_KEYCTL, ReadFile(fake + "keyctl"), 0755);
        InstallUmountWrapper();
        // Drops a mount, tool records and keys left by an earlier test. This comes before the
        // files are written, as with the share still mounted they would land in its lower folder.
        kivo::test::Run("umount /volume1/data 2>/dev/null; rm -rf /tmp/fake.ecryptfs-* /tmp/fake.mount.ecryptfs.* "
                        "/tmp/fake.keyctl.args " SZD_SHARE_ENC_KEY_DIR);
        WriteFile("/volume1/data/f.txt", "plain words");
        // 143 characters is the longest file name eCryptfs can hold when names are encrypted, so
        // this is the limit case that must pass both ways.
        WriteFile("/volume1/data/sub/" + std::string(143, 'k'), "longest name");
        // Comes last, so that only what the test itself logs is searched for the passphrase.
        ClearSyslog();
    }
    void TearDown() override { kivo::test::Run("umount /volume1/data 2>/dev/null"); }
    // The key file of "data", as the encryption's caller saves it first.
    static int SaveKey()
    {
        // Zeroed, so the request carries no share record: saving a key needs only the name, the
        // passphrase and the mode.
        KIVOSHAREENCINFO key{};
        std::snprintf(key.szShareName, sizeof key.szShareName, "data");
        std::snprintf(key.szPassphrase, sizeof key.szPassphrase, "%s", kSecret);
        key.keyMode = SHARE_ENC_MODE_PLAIN;
        return KIVOShareEncryptionAction(SHARE_ENC_KEY_SAVE, &key);
    }
    static std::string ArgsAndLog()
    {
        std::string all = RunText("cat /tmp/fake.*.args 2>/dev/null; cat /tmp/plugin.env.* 2>/dev/null");
        for (const auto& l : SyslogLines())
            all += l + "\n";
        return all;
    }
};

// A lock or unlock asked by name alone stores the share it changed.
TEST_F(ShareSetEnc, LockAndUnlockByNameStoreTheShare)
{
    ASSERT_EQ(SaveKey(), 0);
    Fields enc{"data", "", "/volume1/data"};
    enc.status = KIVO_SHARE_STATUS_ENCRYPTED;
    KIVOSHARE rec = enc.Record();
    // Encrypting leaves the share open, which is what the lock below starts from.
    ASSERT_EQ(KIVOShareSet("data", &rec, nullptr), 0) << std::hex << KVLIBCErrGet();

    KIVOSHAREENCINFO lock{};
    std::snprintf(lock.szShareName, sizeof lock.szShareName, "data");
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_LOCK, &lock), 0) << ArgsAndLog();
    EXPECT_EQ(RunText("grep -c ' /volume1/data ' /proc/self/mounts"), "0");
    // Reads the share anew instead of looking at a record the test holds, so the locked bit seen
    // here was really stored or found by the lookup.
    ShareRec locked = Get("data");
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->statusFlags & 0x3, static_cast<unsigned>(KIVO_SHARE_STATUS_ENCRYPTED | KIVO_SHARE_STATUS_LOCKED));

    KIVOSHAREENCINFO unlock{};
    std::snprintf(unlock.szShareName, sizeof unlock.szShareName, "data");
    // No passphrase is given in this mode; it is read from the key file, so the key must have been
    // saved before.
    unlock.keyMode = SHARE_ENC_MODE_KEYFILE;  // as the start-up's automatic unlock asks
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_UNLOCK, &unlock), 0) << ArgsAndLog();
    EXPECT_EQ(ReadFile("/volume1/data/f.txt"), "plain words") << "read through the mount";
    ShareRec open = Get("data");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->statusFlags & 0x3, static_cast<unsigned>(KIVO_SHARE_STATUS_ENCRYPTED));
    EXPECT_EQ(ArgsAndLog().find(kSecret), std::string::npos);
}

TEST_F(ShareSetEnc, EncryptThenDecryptKeepsTheData)
{
    ASSERT_EQ(SaveKey(), 0);

    Fields enc{"data", "", "/volume1/data"};
    enc.status = KIVO_SHARE_STATUS_ENCRYPTED;
    KIVOSHARE rec = enc.Record();
    ASSERT_EQ(KIVOShareSet("data", &rec, nullptr), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume1/data/f.txt"), "plain words") << "read through the mount";
    // The mount binds the lower folder, so the same file shows under both paths. Finding it here
    // proves that the data was moved below the mount and not just left in the old folder.
    EXPECT_EQ(ReadFile("/volume1/@data@/f.txt"), "plain words") << "kept in the lower folder";
    // The copy set aside during the change must be gone once it succeeded.
    EXPECT_EQ(RunText("ls -d /volume1/data_bkp* 2>/dev/null"), "");
    ShareRec open = Get("data");
    ASSERT_TRUE(open);
    // The mask 0xB covers bits 0, 1 and 3, so besides the encrypted bit being set, locked and bit
    // 3 must be clear.
    EXPECT_EQ(open->statusFlags & 0xB, static_cast<unsigned>(KIVO_SHARE_STATUS_ENCRYPTED));

    // A record without the encrypted bit, set on an encrypted share, is what asks for decryption.
    Fields plain{"data", "", "/volume1/data"};
    rec = plain.Record();
    ASSERT_EQ(KIVOShareSet("data", &rec, nullptr), 0) << std::hex << KVLIBCErrGet();
    // With no mount left, the reads below come from the folder itself and not through the
    // encryption.
    EXPECT_EQ(RunText("grep -c ' /volume1/data ' /proc/self/mounts"), "0");
    EXPECT_EQ(ReadFile("/volume1/data/f.txt"), "plain words");
    EXPECT_EQ(ReadFile("/volume1/data/sub/" + std::string(143, 'k')), "longest name");
    EXPECT_FALSE(FileExists("/volume1/@data@"));
    EXPECT_EQ(RunText("ls -d /volume1/data_enc* 2>/dev/null"), "");
    EXPECT_EQ(RunText("ls -A " SZD_SHARE_ENC_KEY_DIR " 2>/dev/null"), "") << "no key is left";
    ShareRec normal = Get("data");
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->statusFlags & 0xF, 0u);
    EXPECT_EQ(ArgsAndLog().find(kSecret), std::string::npos);
}

TEST_F(ShareSetEnc, RenamingALockedShareTakesItsLowerFolderAndKey)
{
    ASSERT_EQ(SaveKey(), 0);
    // The data exists only in the lower folder and nothing is mounted, which is how a locked share
    // looks on disk.
    MustRun("rm -rf /volume1/data && mkdir -p /volume1/@data@ && echo sealed > /volume1/@data@/ENC");
    WriteConf(std::string(kGlobal) + ShareSection("data", "/volume1/data", "\tencryption=show\n"));
    ShareRec locked = Get("data");
    ASSERT_TRUE(locked);
    Fields f{"vault", "", "/volume1/vault"};
    // Carries the stored flags over, so that only name and path change; without the encrypted bit
    // the call would ask for decryption.
    f.status = locked->statusFlags;
    KIVOSHARE rec = f.Record();
    ASSERT_EQ(KIVOShareSet("data", &rec, nullptr), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume1/@vault@/ENC"), "sealed\n");
    EXPECT_FALSE(FileExists("/volume1/@data@"));
    // Searches the whole listing, so a backup still named after the old share would be caught as
    // well as the key itself.
    const std::string keys = RunText("ls " SZD_SHARE_ENC_KEY_DIR);
    EXPECT_NE(keys.find("vault"), std::string::npos) << keys;
    EXPECT_EQ(keys.find("data"), std::string::npos) << keys;
    EXPECT_TRUE(ConfHas("[vault]"));
}

}  // namespace
}  // namespace kivo::test
