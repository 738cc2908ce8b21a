// The data move between two real volumes, step by step.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "devroot.h"
#include "kivo_copy.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "share_set_fixture.h"

namespace kivo::test {
namespace {

// Each test starts with a small tree and its side file on /volume1, and drives KIVOShareMove by
// its step argument. TO_TMP copies the tree into @tmp on the target volume; FROM_TMP puts that
// copy in place and removes the old tree. Tests that use the two steps must call them in that
// order.
class ShareMove : public ShareSetTest {
protected:
    void SetUp() override
    {
        ShareSetTest::SetUp();
        WriteFile("/volume1/data/a.txt", "a");
        WriteFile("/volume1/data/sub/b.txt", "b");
        WriteSideFile("/volume1/data", "side");
    }
    // The ACL tool's runs that copy a folder's ACL.
    static std::vector<std::string> AclCopies()
    {
        std::vector<std::string> out;
        for (const auto& a : ReadFakeArgs("kivoacltool"))
            if (a.rfind("-copy ", 0) == 0)
                out.push_back(a);
        return out;
    }
    static unsigned Mode(const char* p)
    {
        struct stat st;
        // A missing path gives 0, which equals none of the expected modes. The mask 07777 keeps
        // the set-id and sticky bits, so these must be clear for 0777 to match.
        return ::stat(p, &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(ShareMove, ToTheOtherVolumeThroughTmp)
{
    // Leftovers in both places: a stale copy in @tmp must not be mixed into the new one, and an
    // old target folder must be replaced as a whole.
    WriteFile("/volume2/@tmp/data/stale.txt", "left over");
    WriteFile("/volume2/data/old.txt", "replaced");
    ASSERT_EQ(KIVOShareMove("/volume1/data", "/volume2/data", SHARE_MOVE_TO_TMP, nullptr), 0);
    EXPECT_EQ(ReadFile("/volume2/@tmp/data/sub/b.txt"), "b");
    EXPECT_FALSE(FileExists("/volume2/@tmp/data/stale.txt"));
    EXPECT_EQ(ReadFile("/volume1/data/a.txt"), "a") << "the old tree stays until step 2";

    ASSERT_EQ(KIVOShareMove("/volume1/data", "/volume2/data", SHARE_MOVE_FROM_TMP, nullptr), 0);
    EXPECT_EQ(ReadFile("/volume2/data/a.txt"), "a");
    EXPECT_EQ(ReadFile("/volume2/data/sub/b.txt"), "b");
    EXPECT_FALSE(FileExists("/volume2/data/old.txt"));
    EXPECT_FALSE(FileExists("/volume2/@tmp/data"));
    EXPECT_FALSE(FileExists("/volume1/data"));
    EXPECT_EQ(Mode("/volume2/data"), 0777u);
    // One ACL copy for the whole move, from the old folder to the final path and not to the copy
    // in @tmp.
    EXPECT_EQ(AclCopies(), std::vector<std::string>{"-copy /volume1/data /volume2/data"});
}

TEST_F(ShareMove, WholeMoveAndDirectCopy)
{
    KIVOCOPYOPTION opt{};
    // Set on purpose to show that the call corrects the caller's options in place: blMove goes
    // from 1 to 0 and blCopyACL from 0 to 1.
    opt.blMove = 1;
    ASSERT_EQ(KIVOShareMove("/volume1/data", "/volume2/data", SHARE_MOVE_ALL, &opt), 0);
    EXPECT_EQ(opt.blMove, 0);
    EXPECT_EQ(opt.blCopyACL, 1);
    EXPECT_EQ(ReadFile("/volume2/data/sub/b.txt"), "b");
    EXPECT_FALSE(FileExists("/volume1/data"));

    // Step 8: straight into the new folder, the old one put aside and removed.
    ASSERT_EQ(KIVOShareMove("/volume2/data", "/volume1/back", SHARE_MOVE_DIRECT, nullptr), 0);
    EXPECT_EQ(ReadFile("/volume1/back/sub/b.txt"), "b");
    EXPECT_FALSE(FileExists("/volume2/data"));
    // The old folder went through @tmp on its own volume, and nothing of it may remain there.
    EXPECT_EQ(RunText("ls -A /volume2/@tmp"), "");
}

TEST_F(ShareMove, SamePathKeepsTheNewFolder)
{
    ASSERT_EQ(KIVOShareMove("/volume1/data", "/volume1/data", SHARE_MOVE_TO_TMP, nullptr), 0);
    // Old and new path are the same here, so removing the old tree after the copy is in place
    // would delete the result.
    ASSERT_EQ(KIVOShareMove("/volume1/data", "/volume1/data", SHARE_MOVE_FROM_TMP, nullptr), 0);
    EXPECT_EQ(ReadFile("/volume1/data/sub/b.txt"), "b");
}

TEST_F(ShareMove, DatabaseFolder)
{
    WriteFile("/volume1/mysql/ibdata", "db");
    // A target below @database is treated differently: folder and parent get mode 0700 instead of
    // 0777, and no ACL is copied.
    ASSERT_EQ(KIVOShareMove("/volume1/mysql", "/volume2/@database/mysql", SHARE_MOVE_ALL, nullptr), 0);
    EXPECT_EQ(ReadFile("/volume2/@database/mysql/ibdata"), "db");
    EXPECT_EQ(Mode("/volume2/@database/mysql"), 0700u);
    EXPECT_EQ(Mode("/volume2/@database"), 0700u);
    EXPECT_TRUE(AclCopies().empty());
}

TEST_F(ShareMove, Failures)
{
    // Whatever the step and the reason, a failure must leave the source tree whole, which the loop
    // checks after each row. The last row is a step number the call doesn't know: it fails without
    // setting a code.
    const struct {
        const char *from, *to;
        int step, err;
    } cases[] = {
        {"/volume1/data", "/volume6/data", SHARE_MOVE_TO_TMP, ERR_VOLUME_NOT_MOUNTED},
        {"/volume1/data", "/volume5/data", SHARE_MOVE_TO_TMP, ERR_READ_ONLY_FS},
        {"/volume1/data", "/volume5/data", SHARE_MOVE_DIRECT, ERR_READ_ONLY_FS},
        {"/volume1/none", "/volume2/none", SHARE_MOVE_TO_TMP, ERR_COPY_FAILED},
        {nullptr, "/volume2/data", SHARE_MOVE_TO_TMP, ERR_BAD_PARAMETERS},
        {"/tmp/data", "/volume2/data", SHARE_MOVE_DIRECT, ERR_BAD_PARAMETERS},
        {"/volume1/data", "/volume2/data", SHARE_MOVE_FROM_TMP, ERR_MOVE_FAILED},  // no copy in @tmp
        {"/volume1/data", "/volume2/data", 5, 0},
    };
    for (const auto& c : cases) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOShareMove(c.from, c.to, c.step, nullptr), -1) << c.to << " step " << c.step;
        EXPECT_EQ(KVLIBCErrGet(), c.err) << c.to << " step " << c.step;
        EXPECT_EQ(ReadFile("/volume1/data/sub/b.txt"), "b");
    }
    EXPECT_FALSE(FileExists("/volume2/@tmp/none"));

    // A copy that had to skip a file is no copy: the old tree stays whole.
    MustRun("head -c 30M /dev/zero > /volume2/filler && head -c 30M /dev/zero > /volume1/data/big");
    EXPECT_EQ(KIVOShareMove("/volume1/data", "/volume2/data", SHARE_MOVE_ALL, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_COPY_FAILED);
    EXPECT_EQ(ReadFile("/volume1/data/sub/b.txt"), "b");
    EXPECT_TRUE(FileExists("/volume1/data/big"));
    // The partial copy is cleared away and the target never appears, so a later attempt starts
    // from a clean state.
    EXPECT_FALSE(FileExists("/volume2/@tmp/data"));
    EXPECT_FALSE(FileExists("/volume2/data"));
}

TEST_F(ShareMove, TmpCleanNeedsOnlyTheNewPath)
{
    WriteFile("/volume2/@tmp/data/x", "x");
    // This step only clears the copy that belongs to the new path, so a null old path is accepted,
    // while TO_TMP refuses one.
    EXPECT_EQ(KIVOShareMove(nullptr, "/volume2/data", SHARE_MOVE_TMP_CLEAN, nullptr), 0);
    EXPECT_FALSE(FileExists("/volume2/@tmp/data"));
}

}  // namespace
}  // namespace kivo::test
