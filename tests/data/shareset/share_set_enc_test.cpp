// Share set turning a share into an encrypted one and back, over the
// stand-ins of the eCryptfs tools (the mount binds the lower folder).
#include <gtest/gtest.h>

#include <string>

#include "devroot.h"
#include "kivo_share_enc.h"
#include "kivo_share_set.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "share_set_fixture.h"

namespace kivo::test {
namespace {

// The tests also search the output of ArgsAndLog for this exact text, so it has to be a string
// that wouldn't turn up there by chance.
constexpr const char* kSecret = "Sesame-4-the-test";

class ShareSetEnc : public ShareSetTest {
protected:
    void SetUp() override
    {
        ShareSetTest::SetUp();
        InstallEncryptionStandIns();
        // Must come before the files are written: with a mount left over from an earlier test,
        // they would land in its lower folder and not in the plain share.
        UnmountAll("/volume1/data");
        WriteFile("/volume1/data/f.txt", "plain words");
        // 143 characters is the longest name eCryptfs can take when it encrypts file names,
        // because the encrypted form has to fit into 255 bytes.
        WriteFile("/volume1/data/sub/" + std::string(143, 'k'), "longest name");
        ClearSyslog();
    }
    void TearDown() override { UnmountAll("/volume1/data"); }
    // "data" encrypted by share set, its key file saved first as the
    // encryption's caller saves it.
    static void Encrypt()
    {
        ASSERT_EQ(SaveShareKey("data", kSecret, SHARE_ENC_MODE_PLAIN), 0);
        Fields enc{"data", "", "/volume1/data"};
        enc.status = KIVO_SHARE_STATUS_ENCRYPTED;
        KIVOSHARE rec = enc.Record();
        ASSERT_EQ(KIVOShareSet("data", &rec, nullptr), 0) << std::hex << KVLIBCErrGet();
    }
    // Sets the same share without the encrypted status; the difference from the stored record is
    // what asks for the decryption. The code is returned and not asserted, because one test
    // expects a refusal.
    static int Decrypt()
    {
        Fields plain{"data", "", "/volume1/data"};
        KIVOSHARE rec = plain.Record();
        return KIVOShareSet("data", &rec, nullptr);
    }
    // Gathers the places where a passphrase could leak: the recorded arguments of the fake tools,
    // the environment given to plugins, and the system log.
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
    Encrypt();
    if (HasFatalFailure())
        return;

    KIVOSHAREENCINFO lock{};
    std::snprintf(lock.szShareName, sizeof lock.szShareName, "data");
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_LOCK, &lock), 0) << ArgsAndLog();
    // The spaces around the path make it match a whole field of the mount table, so
    // /volume1/data_bkp or a similar path isn't counted.
    EXPECT_EQ(RunText("grep -c ' /volume1/data ' /proc/self/mounts"), "0");
    ShareRec locked = Get("data");
    ASSERT_TRUE(locked);
    // The mask 0x3 covers the encrypted and the locked flag. Locking must add the second and keep
    // the first; after the unlock below only the encrypted flag remains.
    EXPECT_EQ(locked->statusFlags & 0x3, static_cast<unsigned>(KIVO_SHARE_STATUS_ENCRYPTED | KIVO_SHARE_STATUS_LOCKED));

    KIVOSHAREENCINFO unlock{};
    std::snprintf(unlock.szShareName, sizeof unlock.szShareName, "data");
    // No passphrase is filled in, so the key saved by Encrypt has to be enough.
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
    Encrypt();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ReadFile("/volume1/data/f.txt"), "plain words") << "read through the mount";
    EXPECT_EQ(ReadFile("/volume1/@data@/f.txt"), "plain words") << "kept in the lower folder";
    // The plain copy set aside during the encryption must be gone, or the data would still lie
    // readable beside the share. No match prints nothing.
    EXPECT_EQ(RunText("ls -d /volume1/data_bkp* 2>/dev/null"), "");
    ShareRec open = Get("data");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->statusFlags & 0xB, static_cast<unsigned>(KIVO_SHARE_STATUS_ENCRYPTED));

    ASSERT_EQ(Decrypt(), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(RunText("grep -c ' /volume1/data ' /proc/self/mounts"), "0");
    EXPECT_EQ(ReadFile("/volume1/data/f.txt"), "plain words");
    EXPECT_EQ(ReadFile("/volume1/data/sub/" + std::string(143, 'k')), "longest name");
    EXPECT_FALSE(FileExists("/volume1/@data@"));
    // Nor may the encrypted tree stay behind under a set-aside name after the decryption.
    EXPECT_EQ(RunText("ls -d /volume1/data_enc* 2>/dev/null"), "");
    EXPECT_EQ(RunText("ls -A " SZD_SHARE_ENC_KEY_DIR " 2>/dev/null"), "") << "no key is left";
    ShareRec normal = Get("data");
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->statusFlags & 0xF, 0u);
    EXPECT_EQ(ArgsAndLog().find(kSecret), std::string::npos);
}

// A share whose name looks like the plain copy an encryption sets aside is
// another share: neither taken as that copy nor removed with it.
TEST_F(ShareSetEnc, AShareNamedLikeTheSetAsideCopyIsLeftAlone)
{
    WriteFile("/volume1/data_bkp1700000000/theirs.txt", "another share's");
    // The look-alike folder is entered as a share of its own; its name alone has the same form as
    // a copy set aside from "data".
    WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
              ShareSection("data", "/volume1/data") +
              ShareSection("data_bkp1700000000", "/volume1/data_bkp1700000000"));
    Encrypt();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ReadFile("/volume1/data/f.txt"), "plain words") << "the share's own data";
    EXPECT_FALSE(FileExists("/volume1/data/theirs.txt"));
    // Setting the encrypted share once more, with only the comment changed, gives a cleanup of old
    // copies a second chance to go wrong.
    Fields again{"data", "a comment", "/volume1/data"};
    again.status = KIVO_SHARE_STATUS_ENCRYPTED;
    KIVOSHARE rec = again.Record();
    ASSERT_EQ(KIVOShareSet("data", &rec, nullptr), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume1/data_bkp1700000000/theirs.txt"), "another share's");
}

// With nothing decrypted mounted on its folder, whatever its record says, a
// decrypt would copy an empty folder and then drop the data with their keys:
// it is refused and changes nothing.
TEST_F(ShareSetEnc, DecryptWithTheMountGoneIsRefusedAndKeepsEverything)
{
    Encrypt();
    if (HasFatalFailure())
        return;
    // The key names and the lower tree are noted before the refused attempts and compared after
    // each. The tree is sorted because find promises no order.
    const std::string keys = RunText("ls " SZD_SHARE_ENC_KEY_DIR);
    ASSERT_NE(keys.find("data@"), std::string::npos) << "the key and its backup: " << keys;
    const std::string lower = RunText("cd /volume1/@data@ && find . | sort");

    // The first round has a record that says open while nothing is mounted; the second stores the
    // lock as well. A refusal changes nothing, so the second round starts from the same data.
    for (const bool lockedToo : {false, true}) {
        SCOPED_TRACE(lockedToo ? "stored locked" : "stored open");
        UnmountAll("/volume1/data");  // not by the library: the record still says open
        if (lockedToo) {
            KIVOSHAREENCINFO lock{};
            std::snprintf(lock.szShareName, sizeof lock.szShareName, "data");
            ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_LOCK, &lock), 0);
        }
        // Read after the lock, which rewrites the record itself; only changes made by the refused
        // decrypt should show.
        const std::string conf = ReadFile(SZF_SHARE_CONF);
        EXPECT_EQ(Decrypt(), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_VOLUME_NOT_MOUNTED);
        EXPECT_EQ(RunText("cd /volume1/@data@ && find . | sort"), lower);
        EXPECT_EQ(ReadFile("/volume1/@data@/f.txt"), "plain words");
        EXPECT_EQ(RunText("ls " SZD_SHARE_ENC_KEY_DIR), keys);
        EXPECT_EQ(ReadFile(SZF_SHARE_CONF), conf);
        ShareRec still = Get("data");
        ASSERT_TRUE(still);
        EXPECT_NE(still->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED, 0u);
    }

    // Unlocked with its passphrase, it decrypts.
    KIVOSHAREENCINFO unlock{};
    std::snprintf(unlock.szShareName, sizeof unlock.szShareName, "data");
    // Here the passphrase comes with the request, unlike the unlock by key file in the first test.
    std::snprintf(unlock.szPassphrase, sizeof unlock.szPassphrase, "%s", kSecret);
    unlock.keyMode = SHARE_ENC_MODE_HASHED;
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_UNLOCK, &unlock), 0) << std::hex << KVLIBCErrGet();
    // The same call that was refused twice now succeeds, because the data can be read through the
    // mount again. Only then may the lower folder and the keys go.
    ASSERT_EQ(Decrypt(), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume1/data/f.txt"), "plain words");
    EXPECT_FALSE(FileExists("/volume1/@data@"));
    EXPECT_EQ(RunText("ls -A " SZD_SHARE_ENC_KEY_DIR), "");
}

TEST_F(ShareSetEnc, RenamingALockedShareTakesItsLowerFolderAndKey)
{
    ASSERT_EQ(SaveShareKey("data", kSecret, SHARE_ENC_MODE_PLAIN), 0);
    // Builds the locked state by hand: no folder at the share's path, and the content only in the
    // lower folder.
    MustRun("rm -rf /volume1/data && mkdir -p /volume1/@data@ && echo sealed > /volume1/@data@/ENC");
    WriteConf(std::string(kGlobal) + ShareSection("data", "/volume1/data", "\tencryption=show\n"));
    ShareRec locked = Get("data");
    ASSERT_TRUE(locked);
    Fields f{"vault", "", "/volume1/vault"};
    // Taken from the stored record, so the set is a pure rename; a record without the encrypted
    // flag would ask for a decryption.
    f.status = locked->statusFlags;
    KIVOSHARE rec = f.Record();
    // The first argument is the old name and the record carries the new one.
    ASSERT_EQ(KIVOShareSet("data", &rec, nullptr), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume1/@vault@/ENC"), "sealed\n");
    EXPECT_FALSE(FileExists("/volume1/@data@"));
    const std::string keys = RunText("ls " SZD_SHARE_ENC_KEY_DIR);
    EXPECT_NE(keys.find("vault"), std::string::npos) << keys;
    // A key left under the old name would belong to no share, and the renamed one could not be
    // unlocked by its key file without the new entry.
    EXPECT_EQ(keys.find("data"), std::string::npos) << keys;
    EXPECT_TRUE(ConfHas("[vault]"));
}

}  // namespace
}  // namespace kivo::test
