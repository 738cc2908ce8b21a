// A share deleted with its data and a share encrypted, the power of their
// volume cut at each of their crash points (dm-flakey drops every later
// write; the page cache goes with the unmount, and so does the eCryptfs
// mount the encryption made). After each cut the share is whole in one form
// where its record says, or gone with its folder, and the change asked for
// again finishes it. Encryption copies through the kernel's eCryptfs
// (tests/vm/shareenc): what an encrypted share holds is read through the
// mount, opened again with its key. Every point is swept, so the share holds
// only its usual entries; the decryption has a program of its own
// (tests/vm/powercut_decrypt), each about four minutes under emulation.
#include <gtest/gtest.h>

#include <string>

#include "devroot.h"
#include "kivo_share_enc.h"
#include "power_cut_share_fixture.h"

using namespace kivo::test;

namespace {

using PowerCutShareVm = PowerCutEncTest;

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

}  // namespace
