// Moving a share's data to another volume through its staging folder, on two
// ext4 volumes and a small one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "copy_volumes.h"
#include "devroot.h"
#include "kill_loop.h"
#include "kivo_backup.h"
#include "kivo_copy.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {
namespace {

std::string Tree(const std::string& root)
{
    std::string out;
    kivo::test::Run("cd '" + root + "' 2>/dev/null && find . -type f -exec md5sum {} + | sort", &out);
    return out;
}

int g_cancelCalls;
int CancelThird() { return ++g_cancelCalls >= 3; }

class MoveExternal : public kivo::test::CopyVolumes {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VolumesOk());
        kivo::test::Run("rm -rf /volume1/* /volume2/* /volume3/* /tmp/backup");
        InstallAclToolFake();
        for (int i = 0; i < 20; ++i)
            WriteFile("/volume1/photo/d" + std::to_string(i % 4) + "/f" + std::to_string(i), std::string(1000 + i, 'p'));
        want = Tree("/volume1/photo");
        KVLIBCErrSet(0, nullptr, 0);
    }
    std::string want;
};

TEST_F(MoveExternal, MovesThroughTheStagingFolder)
{
    WriteFile("/volume2/@tmp/leftover/x", "old");
    WriteFile("/volume2/photo/stale", "replaced");
    ASSERT_EQ(KIVOCopyDirMoveToExternal("/volume1/photo", "/volume2/photo", 0, nullptr), 0);
    EXPECT_EQ(Tree("/volume2/photo"), want);
    struct stat st;
    ASSERT_EQ(stat("/volume2/photo", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_FALSE(FileExists("/volume1/photo"));
    EXPECT_EQ(RunText("ls -A /volume2/@tmp"), "") << "the staging folder is left empty";

    ASSERT_EQ(KIVOCopyDirMoveToExternal("/volume2/photo", "/volume1/photo", 1, nullptr), 0);
    EXPECT_EQ(Tree("/volume1/photo"), want);
    EXPECT_EQ(Tree("/volume2/photo"), want) << "keepSource leaves the source in place";
}

TEST_F(MoveExternal, AFailedOrCancelledCopyKeepsEverything)
{
    WriteFile("/volume3/photo/old", "old data");
    // Too large for the small volume: the copy fails and nothing is replaced.
    MustRun("truncate -s 20M /volume1/photo/big");
    const std::string withBig = Tree("/volume1/photo");
    EXPECT_EQ(KIVOCopyDirMoveToExternal("/volume1/photo", "/volume3/photo", 0, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_COPY_FAILED) << "one entry failed, though the walk skipped it";
    EXPECT_EQ(Tree("/volume1/photo"), withBig);
    EXPECT_EQ(ReadFile("/volume3/photo/old"), "old data");
    EXPECT_EQ(RunText("ls -A /volume3/@tmp"), "");
    RemoveAll("/volume1/photo/big");

    KIVOCOPYOPTION opt{};
    opt.pfnCancel = CancelThird;
    g_cancelCalls = 0;
    EXPECT_EQ(KIVOCopyDirMoveToExternal("/volume1/photo", "/volume2/photo", 0, &opt), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CANCELLED);
    EXPECT_EQ(Tree("/volume1/photo"), want);
    EXPECT_FALSE(FileExists("/volume2/photo"));

    EXPECT_EQ(KIVOCopyDirMoveToExternal("/volume1/photo", "/volume1/../volume1/photo", 0, nullptr), -1)
        << "a folder onto itself";
    EXPECT_EQ(Tree("/volume1/photo"), want);
    EXPECT_EQ(KIVOCopyDirToExternal("", "/volume2/photo", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOCopyDirFromTmp("/volume1/photo", nullptr, 0), -1);
}

TEST_F(MoveExternal, AMoveKilledAtAnyMomentLosesNothing)
{
    // Killed within the time one whole move takes here. 60 kills inside the
    // move: one that removed the source before the copy took its place lost
    // both within 22 kills over six seeds (make soak runs 1,000).
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(KIVOCopyDirMoveToExternal("/volume1/photo", "/volume2/photo", 1, nullptr), 0);
    const auto window =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    RemoveAll("/volume2/photo");
    KillLoop loop("moves killed at random", 30, 60, window);
    int sourceWhole = 0, movedWhole = 0;
    while (loop.More()) {
        // The mv or rm the move ran goes on in its own session: the loop lets
        // it end before looking.
        loop.KillWithin(
            [] { return KIVOCopyDirMoveToExternal("/volume1/photo", "/volume2/photo", 0, nullptr) == 0 ? 0 : 1; });
        const bool src = Tree("/volume1/photo") == want, dst = Tree("/volume2/photo") == want;
        ASSERT_TRUE(src || dst) << "draw " << loop.draws() << " (seed " << loop.seed()
                                << "): neither the source nor the destination is whole";
        (src ? sourceWhole : movedWhole)++;
        if (!src) {
            // Moved: put it back for the next run.
            kivo::test::Run("rm -rf /volume1/photo && cp -a /volume2/photo /volume1/photo");
        }
        kivo::test::Run("rm -rf /volume2/photo");
    }
    loop.ExpectAllLanded();
    std::printf("moves killed at random: %d left the source whole, %d had moved it whole\n", sourceWhole, movedWhole);
}

}  // namespace
}  // namespace kivo::test
