// A share deleted with its data, a share encrypted and an encrypted share
// decrypted, the power of their volume cut at each of their crash points
// (dm-flakey drops every later write; the page cache goes with the
// unmount, and so does the eCryptfs mount of an open share). After each
// cut the share is whole in one form where its record says, or gone with
// its folder, and the change asked for again finishes it. Encryption copies
// through the kernel's eCryptfs (tests/vm/shareenc): what the share holds
// is read through the mount, opened again with its key as a user would
// after the restart. Every point is swept, so the share holds only its
// usual entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "devroot.h"
#include "kivo_share_enc.h"
#include "kvlib_error.h"
#include "power_cut_share_fixture.h"

using namespace kivo::test;

namespace {

constexpr const char* kSecret = "Sesame-4-the-cut";

class PowerCutShareVm : public PowerCutShareTest {
protected:
    // The key files are saved once and copied back before each run: the
    // wrap tools take seconds under emulation.
    void SetUp() override
    {
        PowerCutShareTest::SetUp();
        InstallVmEncryption();
        ASSERT_EQ(SaveShareKey("data", kSecret, SHARE_ENC_MODE_PLAIN), 0);
        MustRun("rm -rf /tmp/saved-keys && cp -a " SZD_SHARE_ENC_KEY_DIR " /tmp/saved-keys");
    }
    static void LayKey() { MustRun("rm -rf " SZD_SHARE_ENC_KEY_DIR " && cp -a /tmp/saved-keys " SZD_SHARE_ENC_KEY_DIR); }
    // The two shares on disk before the run whose power is cut.
    void Lay()
    {
        Reset();
        ::sync();
    }
    // The share's encrypted folder mounted on its folder with its key: the
    // key file while it holds the passphrase, the passphrase once it holds
    // its check form.
    static void Open()
    {
        if (Mounted("/volume1/data"))
            return;
        KIVOSHAREENCINFO unlock{};
        std::snprintf(unlock.szShareName, sizeof unlock.szShareName, "data");
        std::snprintf(unlock.szPassphrase, sizeof unlock.szPassphrase, "%s", kSecret);
        unlock.keyMode = KeyHoldsCheckForm() ? SHARE_ENC_MODE_HASHED : SHARE_ENC_MODE_KEYFILE;
        EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_UNLOCK, &unlock), 0)
            << "the share does not open with its key: " << std::hex << KVLIBCErrGet();
    }
    // The share "data" encrypted and open, its entries written through the
    // mount and on disk.
    void LayEncrypted()
    {
        Reset();
        MustRun("rm -rf /volume1/data && mkdir -p /volume1/@data@");
        WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
                  ShareSection("data", "/volume1/data", "\tencryption=show\n"));
        LayKey();
        Open();
        ASSERT_TRUE(Mounted("/volume1/data"));
        LayShareEntries("/volume1/data");
        ::sync();
    }
};

TEST_F(PowerCutShareVm, DeleteWithItsData)
{
    const PowerCut power = PowerCutOf({vol1});
    SweepAndRetry(
        [this] { Lay(); }, [] { return DeleteShare(1); }, [this](const CrashRun&) { ExpectDeleteWhole(); },
        [this](const CrashRun& again) { ExpectDeleted(again); }, &power);
}

TEST_F(PowerCutShareVm, Encrypt)
{
    const PowerCut power = PowerCutOf({vol1});
    const auto op = [] {
        Fields f{"data", "", "/volume1/data"};
        f.status = KIVO_SHARE_STATUS_ENCRYPTED;
        return SetShare("data", f);
    };
    SweepAndRetry(
        [this] {
            Lay();
            LayKey();
        },
        op,
        [this](const CrashRun&) {
            ASSERT_EQ(AgreedPath("data"), "/volume1/data");
            if (Status("data") & KIVO_SHARE_STATUS_ENCRYPTED) {
                // Stored encrypted only with its data whole in the cipher.
                Open();
                EXPECT_EQ(MissingShareEntries("/volume1/data"), "") << "through the mount";
            } else {
                const std::string aside = RunText("ls -d /volume1/data_bkp* 2>/dev/null");
                EXPECT_EQ(MissingShareEntries(aside.empty() ? "/volume1/data" : aside), "") << aside;
            }
        },
        [this](const CrashRun& again) {
            ExpectEncrypted(again);
            EXPECT_EQ(RunText("grep -rlF alpha /volume1/@data@ || true"), "") << "plain bytes in the lower folder";
        },
        &power);
}

TEST_F(PowerCutShareVm, Decrypt)
{
    const PowerCut power = PowerCutOf({vol1});
    const auto op = [] { return SetShare("data", Fields{"data", "", "/volume1/data"}); };
    SweepAndRetry(
        [this] { LayEncrypted(); }, op,
        [this](const CrashRun&) {
            ASSERT_EQ(AgreedPath("data"), "/volume1/data");
            if (!(Status("data") & KIVO_SHARE_STATUS_ENCRYPTED)) {
                EXPECT_EQ(MissingShareEntries("/volume1/data"), "");
                return;
            }
            // Until the encrypted data are set aside, they and their keys
            // are the share; from then on the decrypted copy is whole, in
            // "@tmp" or in the folder.
            if (IsDir("/volume1/@data@") && !IsDir("/volume1/@data@_decrypted")) {
                ASSERT_TRUE(FileExists(KeyFile()));
                Open();
                EXPECT_EQ(MissingShareEntries("/volume1/data"), "") << "through the mount";
            } else {
                const bool placed = !IsDir("/volume1/@tmp/data");
                EXPECT_EQ(MissingShareEntries(placed ? "/volume1/data" : "/volume1/@tmp/data"), "");
            }
        },
        [this](const CrashRun& again) { ExpectDecrypted(again); }, &power);
}

}  // namespace
