// A share encrypted and an encrypted share decrypted by share set, each
// killed just before each of its renames, unlinks and rmdirs in turn and then
// asked for again: no file is lost, the share is stored encrypted only with
// its data in the lower folder and decrypted only with its data in its
// folder, keys and encrypted data go only after that, and the second call
// finishes the change. The eCryptfs stand-ins mount by binding the lower
// folder, so what the lower folder holds reads as the share's own files;
// removals through /bin/rm are not counted by the sweep.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "devroot.h"
#include "kivo_share_enc.h"
#include "kvlib_error.h"
#include "share_crash_fixture.h"

namespace kivo::test {
namespace {

constexpr const char* kSecret = "Sesame-4-the-sweep";

Fields Encrypted(const std::string& name, const std::string& path)
{
    Fields f{name, "", path};
    f.status = KIVO_SHARE_STATUS_ENCRYPTED;
    return f;
}

class ShareEncCrash : public ShareCrashTest {
protected:
    static int SaveKey() { return SaveShareKey("data", kSecret, SHARE_ENC_MODE_PLAIN); }
    // The share "data" encrypted and open: its data in the lower folder,
    // mounted on its folder, its key file and the key's backup saved.
    void LayEncrypted()
    {
        MustRun("rm -rf /volume1/data");
        LayShareEntries("/volume1/@data@");
        WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
                  ShareSection("data", "/volume1/data", "\tencryption=show\n"));
        ASSERT_EQ(SaveKey(), 0);
        KIVOSHAREENCINFO unlock{};
        std::snprintf(unlock.szShareName, sizeof unlock.szShareName, "data");
        unlock.keyMode = SHARE_ENC_MODE_KEYFILE;
        ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_UNLOCK, &unlock), 0) << std::hex << KVLIBCErrGet();
        ASSERT_TRUE(Mounted("/volume1/data"));
    }
};

TEST_F(ShareEncCrash, Encrypt)
{
    const auto op = [] { return SetShare("data", Encrypted("data", "/volume1/data")); };
    SweepAndRetry(
        [this] {
            Reset();
            ASSERT_EQ(SaveKey(), 0);
        },
        op,
        [this](const CrashRun&) {
            ASSERT_EQ(AgreedPath("data"), "/volume1/data");
            const std::string aside = RunText("ls -d /volume1/data_bkp* 2>/dev/null");
            if (Status("data") & KIVO_SHARE_STATUS_ENCRYPTED) {
                // Stored encrypted only with its data in the lower folder.
                EXPECT_EQ(MissingShareEntries("/volume1/@data@"), "");
            } else {
                EXPECT_EQ(MissingShareEntries(aside.empty() ? "/volume1/data" : aside), "") << aside;
            }
        },
        [this](const CrashRun& again) {
            ExpectEncrypted(again);
            EXPECT_EQ(MissingShareEntries("/volume1/@data@"), "") << "in the lower folder";
        });
}

TEST_F(ShareEncCrash, Decrypt)
{
    const auto op = [] { return SetShare("data", Fields{"data", "", "/volume1/data"}); };
    SweepAndRetry(
        [this] { Reset(); LayEncrypted(); }, op,
        [this](const CrashRun&) {
            ASSERT_EQ(AgreedPath("data"), "/volume1/data");
            const bool keys = FileExists(KeyFile());
            if (Status("data") & KIVO_SHARE_STATUS_ENCRYPTED) {
                // Until the encrypted data are set aside, they and their keys
                // are the share; from then on the decrypted copy is whole,
                // in "@tmp" or in the folder.
                const bool aside = IsDir("/volume1/@data@_decrypted");
                if (IsDir("/volume1/@data@") && !aside) {
                    EXPECT_EQ(MissingShareEntries("/volume1/@data@"), "");
                    EXPECT_TRUE(keys);
                } else {
                    if (aside) {
                        EXPECT_EQ(MissingShareEntries("/volume1/@data@_decrypted"), "");
                    }
                    const bool placed = !IsDir("/volume1/@tmp/data");
                    EXPECT_EQ(MissingShareEntries(placed ? "/volume1/data" : "/volume1/@tmp/data"), "");
                }
            } else {
                EXPECT_EQ(MissingShareEntries("/volume1/data"), "");
            }
        },
        [this](const CrashRun& again) { ExpectDecrypted(again); });
}

}  // namespace
}  // namespace kivo::test
