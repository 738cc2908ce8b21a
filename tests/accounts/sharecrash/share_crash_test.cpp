// A share moved to the other volume, renamed on its volume and deleted with
// and without its data, each killed just before each of its renames, unlinks
// and rmdirs in turn and then asked for again: no file is lost, the record,
// smb.conf and the folders agree, and the second call finishes the change.
// Removals through /bin/rm (a tree, a folder put aside) are made by a
// program the library runs: the sweep counts none of their steps, it
// reaches the moments before and after each of them.
#include <gtest/gtest.h>

#include <string>

#include "devroot.h"
#include "share_crash_fixture.h"

namespace kivo::test {
namespace {

using ShareCrash = ShareCrashTest;

TEST_F(ShareCrash, MoveToTheOtherVolume)
{
    const auto op = [] { return SetShare("data", Fields{"data", "", "/volume2/data"}); };
    SweepAndRetry(
        [this] { Reset(); }, op,
        [this](const CrashRun&) {
            const std::string at = AgreedPath("data");
            ASSERT_TRUE(at == "/volume1/data" || at == "/volume2/data") << at;
            EXPECT_EQ(MissingShareEntries(at), "");
        },
        [this](const CrashRun& again) {
            EXPECT_EQ(again.exitCode, 0);
            EXPECT_EQ(AgreedPath("data"), "/volume2/data");
            EXPECT_EQ(MissingShareEntries("/volume2/data"), "");
            EXPECT_FALSE(FileExists("/volume1/data"));
            EXPECT_TRUE(StagingEmpty("/volume2"));
            EXPECT_EQ(Status("data") & KIVO_SHARE_STATUS_FORBIDDEN, 0u);
            ExpectOthersKept();
        });
}

TEST_F(ShareCrash, RenameOnItsVolume)
{
    const auto op = [] { return SetShare("data", Fields{"vault", "", "/volume1/vault"}); };
    SweepAndRetry(
        [this] { Reset(); }, op,
        [this](const CrashRun&) {
            const std::string old = AgreedPath("data"), now = AgreedPath("vault");
            ASSERT_TRUE(old.empty() != now.empty()) << old << " " << now;
            // Killed between the folder's rename and the record's, the
            // share names a folder that the same rename finds done.
            EXPECT_EQ(MissingShareEntries(IsDir("/volume1/data") ? "/volume1/data" : "/volume1/vault"), "");
        },
        // Once the record has its new name, the same rename finds no share
        // of the old one: there is nothing left to do.
        [this](const CrashRun&) {
            EXPECT_EQ(AgreedPath("data"), "");
            EXPECT_EQ(AgreedPath("vault"), "/volume1/vault");
            EXPECT_EQ(MissingShareEntries("/volume1/vault"), "");
            EXPECT_FALSE(FileExists("/volume1/data"));
            ExpectOthersKept();
        });
}

TEST_F(ShareCrash, DeleteWithItsData)
{
    SweepAndRetry(
        [this] { Reset(); }, [] { return DeleteShare(1); }, [this](const CrashRun&) { ExpectDeleteWhole(); },
        [this](const CrashRun& again) { ExpectDeleted(again); });
}

TEST_F(ShareCrash, DeleteKeepingItsData)
{
    SweepAndRetry(
        [this] { Reset(); }, [] { return DeleteShare(0); },
        [this](const CrashRun&) { EXPECT_EQ(MissingShareEntries("/volume1/data"), ""); },
        // A second call after the first one's dump finds no share to
        // delete; before it, it deletes the share.
        [this](const CrashRun&) {
            EXPECT_EQ(AgreedPath("data"), "");
            EXPECT_EQ(MissingShareEntries("/volume1/data"), "") << "the data stay where they were";
            ExpectOthersKept();
        });
}

}  // namespace
}  // namespace kivo::test
