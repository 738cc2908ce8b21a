// An encrypted share decrypted, the power of its volume cut at each of the
// decryption's crash points (tests/vm/powercut_share for the rest): until
// its encrypted data are set aside they and their keys are the share, read
// through the kernel's eCryptfs mount opened again with its key; from then
// on the decrypted copy is whole, in "@tmp" or in its folder; and the
// decryption asked for again finishes it.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "devroot.h"
#include "kivo_share_enc.h"
#include "power_cut_share_fixture.h"

using namespace kivo::test;

namespace {

class PowerCutDecryptVm : public PowerCutEncTest {
protected:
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

TEST_F(PowerCutDecryptVm, Decrypt)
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
