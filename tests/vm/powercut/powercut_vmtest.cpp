// A share moved between two volumes, the power of both cut at each of its
// crash points: the disks keep only what reached them (dm-flakey drops
// every later write, and the page cache goes with the unmount), so what the
// move wrote and did not sync is lost as a real cut would lose it. The
// share must be whole where its record says it is, and the move asked for
// again must finish it. Every point is swept, so the tree is small: one
// large file and eight small ones beside the share's usual entries.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "devroot.h"
#include "power_cut_share_fixture.h"

using namespace kivo::test;

namespace {

constexpr int kSmall = 8;

std::string SmallText(int i)
{
    return "small file " + std::to_string(i) + std::string(i * 37, 's');
}

// Larger than the copy's steps, and no two of its blocks alike.
std::string BigBytes()
{
    std::string big(2 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 13 + i / 4096);
    return big;
}

class PowerCutVm : public PowerCutShareTest {
protected:
    // The share's entries and its large and small files, on disk before
    // the run whose power is cut.
    void Lay()
    {
        Reset();
        WriteFile("/volume1/data/big.bin", big);
        for (int i = 0; i < kSmall; ++i)
            WriteFile("/volume1/data/many/f" + std::to_string(i) + ".txt", SmallText(i));
        ::sync();
    }
    // What of the share is missing at dir or cut short there.
    std::string Missing(const std::string& dir) const
    {
        std::string missing = MissingShareEntries(dir);
        if (!FileExists(dir + "/big.bin") || ReadFile(dir + "/big.bin") != big)
            missing += " big.bin";
        for (int i = 0; i < kSmall; ++i) {
            const std::string f = dir + "/many/f" + std::to_string(i) + ".txt";
            if (!FileExists(f) || ReadFile(f) != SmallText(i))
                missing += " many/f" + std::to_string(i) + ".txt";
        }
        return missing;
    }

    const std::string big = BigBytes();
};

TEST_F(PowerCutVm, ShareMoveToTheOtherVolume)
{
    const PowerCut power = PowerCutOf({vol1, vol2});
    const auto op = [] { return SetShare("data", Fields{"data", "", "/volume2/data"}); };
    SweepAndRetry(
        [this] { Lay(); }, op,
        [this](const CrashRun&) {
            const std::string at = AgreedPath("data");
            ASSERT_TRUE(at == "/volume1/data" || at == "/volume2/data") << at;
            EXPECT_EQ(Missing(at), "") << "the share at " << at;
        },
        [this](const CrashRun& again) {
            EXPECT_EQ(again.exitCode, 0);
            EXPECT_EQ(AgreedPath("data"), "/volume2/data");
            EXPECT_EQ(Missing("/volume2/data"), "");
            EXPECT_FALSE(FileExists("/volume1/data"));
            EXPECT_TRUE(StagingEmpty("/volume2"));
            ExpectOthersKept();
        },
        &power);
}

}  // namespace
