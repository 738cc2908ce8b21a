// Moving the system archive and the packages onto the data volume.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "handover/handover.h"
#include "progress/progress.h"
#include "state/state.h"
#include "tests/support/crash_points.h"
#include "tests/support/devroot.h"
#include "tests/support/updater_fixture.h"

namespace {

using namespace kivo::test;

// A package folder whose name a shell would split and act on: the moves must
// take it as one word.
const std::string kMovePkg = "/tmp/pkg dir;touch /tmp/injected";
const std::string kVol = "/volume1";

class HandOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::snprintf(gszVolume, sizeof gszVolume, "%s", kVol.c_str());
        RemoveAll(kMovePkg);
        RemoveAll("/tmp/injected");
        for (const char* f : {"/KivoUpgrade.tar", "/KivoUpgrade.tar.gz", "/KivoUpgradePackages"})
            RemoveAll(kVol + f);
        RemoveAll(SZF_UPDT_PROGRESS);
    }
    void Package(bool archive, bool packages)
    {
        devsim::PackageSpec spec;
        spec.archive = archive;
        spec.packages = packages;
        spec.packageFiles = {{"base.spk", "base\n"}, {"media.spk", "media\n"}};
        MakePackage(kMovePkg, spec);
    }
    int Move(const char* dir = kMovePkg.c_str(), const char* vol = kVol.c_str())
    {
        UPDT_PATCH_VERSION ver{};
        return UPDTMoveUpgradeFiles(dir, vol, &ver);
    }
};

TEST_F(HandOver, MovesArchiveAndPackages)
{
    Package(true, true);
    const std::string archive = ReadFile(kMovePkg + "/hda1.tgz");
    ASSERT_FALSE(archive.empty());
    EXPECT_EQ(Move(), 0);
    EXPECT_EQ(ReadFile(kVol + "/KivoUpgrade.tar.gz"), archive);
    EXPECT_EQ(ReadFile(kVol + "/KivoUpgradePackages/media.spk"), "media\n");
    EXPECT_FALSE(FileExists(kMovePkg + "/hda1.tgz"));
    EXPECT_FALSE(FileExists(kMovePkg + "/packages"));
    EXPECT_EQ(ReadFile(SZF_UPDT_PROGRESS).substr(0, 5), "C:70:");
    EXPECT_FALSE(FileExists("/tmp/injected"));
}

// The run reports success right after this: what the first boot of the new
// firmware unpacks must be on disk by then, not in the page cache.
TEST_F(HandOver, WhatItMovedIsOnDiskWhenItReturns)
{
    HoldToPowerCuts();
    for (const bool packages : {true, false}) {
        SCOPED_TRACE(packages ? "archive and packages" : "archive alone");
        SetUp();
        Package(true, packages);
        const CrashRun run = RunToCrashPoint(0, [&] { return Move(); });
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.unsynced, std::vector<std::string>{});
        EXPECT_TRUE(FileExists(kVol + "/KivoUpgrade.tar.gz"));
    }
}

TEST_F(HandOver, WithoutArchiveOrPackages)
{
    Package(false, true);
    EXPECT_EQ(Move(), 0);
    EXPECT_FALSE(FileExists(kVol + "/KivoUpgrade.tar.gz"));
    EXPECT_TRUE(FileExists(kVol + "/KivoUpgradePackages/base.spk"));
    // The archive step still reports its progress.
    EXPECT_EQ(ReadFile(SZF_UPDT_PROGRESS).substr(0, 5), "C:70:");

    SetUp();
    Package(true, false);
    EXPECT_EQ(Move(), 0);
    EXPECT_TRUE(FileExists(kVol + "/KivoUpgrade.tar.gz"));
    EXPECT_FALSE(FileExists(kVol + "/KivoUpgradePackages"));
}

TEST_F(HandOver, SecondRunReplacesWhatAnEarlierRunLeft)
{
    WriteFile(kVol + "/KivoUpgrade.tar.gz", "archive of an earlier run");
    WriteFile(kVol + "/KivoUpgradePackages/old.spk", "package of an earlier run");
    Package(true, true);
    const std::string archive = ReadFile(kMovePkg + "/hda1.tgz");
    EXPECT_EQ(Move(), 0);
    EXPECT_EQ(ReadFile(kVol + "/KivoUpgrade.tar.gz"), archive);
    // The new packages stand where the next boot looks, not nested in the old folder.
    EXPECT_EQ(ReadFile(kVol + "/KivoUpgradePackages/base.spk"), "base\n");
    EXPECT_FALSE(FileExists(kVol + "/KivoUpgradePackages/old.spk"));
    EXPECT_FALSE(FileExists(kVol + "/KivoUpgradePackages/packages"));
}

TEST_F(HandOver, FailedArchiveMoveLeavesNoHandOverBehind)
{
    // A volume too small for the archive: the move copies across file
    // systems and runs out of space half way.
    MountedVolume small("/volume2", "ext4", 4);
    ASSERT_TRUE(small.ok());
    devsim::PackageSpec spec;
    spec.archiveBytes = 8 << 20;
    MakePackage(kMovePkg, spec);
    WriteFile("/volume2/KivoUpgrade.tar", "unpacked archive of an older scheme");
    kivo::test::Run("mkdir -p /volume2/KivoUpgradePackages && echo x > /volume2/KivoUpgradePackages/old.spk");
    ClearSyslog();
    UPDT_PATCH_VERSION ver{};
    EXPECT_EQ(UPDTMoveUpgradeFiles(kMovePkg.c_str(), "/volume2", &ver), -1);
    EXPECT_TRUE(SyslogContains("UPDTExecute(/bin/mv -f " + kMovePkg + "/hda1.tgz /volume2/KivoUpgrade.tar.gz) fail."));
    for (const char* f : {"/KivoUpgrade.tar", "/KivoUpgrade.tar.gz", "/KivoUpgradePackages"})
        EXPECT_FALSE(FileExists(std::string("/volume2") + f)) << f;
    // Nothing past the failure: no progress, the packages stay.
    EXPECT_FALSE(FileExists(SZF_UPDT_PROGRESS));
    EXPECT_TRUE(FileExists(kMovePkg + "/packages/base.spk"));
}

TEST_F(HandOver, FailedPackagesMoveIsOnlyLogged)
{
    MountedVolume small("/volume2", "ext4", 4);
    ASSERT_TRUE(small.ok());
    devsim::PackageSpec spec;
    spec.packageFiles = {{"big.spk", std::string(8 << 20, 'p')}};
    MakePackage(kMovePkg, spec);
    ClearSyslog();
    UPDT_PATCH_VERSION ver{};
    EXPECT_EQ(UPDTMoveUpgradeFiles(kMovePkg.c_str(), "/volume2", &ver), 0);
    EXPECT_TRUE(FileExists("/volume2/KivoUpgrade.tar.gz"));
    EXPECT_TRUE(SyslogContains("mv packages to /volume2/KivoUpgradePackages fail."));
}

TEST_F(HandOver, AbsentArgumentClearsTheVolume)
{
    WriteFile(kVol + "/KivoUpgrade.tar.gz", "half");
    WriteFile(kVol + "/KivoUpgrade.tar", "old");
    kivo::test::Run("mkdir -p '" + kVol + "/KivoUpgradePackages'");
    EXPECT_EQ(UPDTMoveUpgradeFiles(kMovePkg.c_str(), kVol.c_str(), nullptr), -1);
    for (const char* f : {"/KivoUpgrade.tar", "/KivoUpgrade.tar.gz", "/KivoUpgradePackages"})
        EXPECT_FALSE(FileExists(kVol + f)) << f;
}

// The run returns right after it: the removal is on disk by then.
TEST_F(HandOver, RemoveBackupTakesTheWholeFolder)
{
    HoldToPowerCuts();
    const std::string dir = kVol + "/upd dir";
    std::snprintf(gszUpdaterDir, sizeof gszUpdaterDir, "%s", dir.c_str());
    RemoveAll(dir);
    WriteFile(dir + "/b@ckup/zImage", "saved");
    WriteFile(dir + "/zImage", "new");
    const CrashRun run = RunToCrashPoint(0, [] {
        UPDTRemoveBackup();
        return 0;
    });
    EXPECT_EQ(run.unsynced, std::vector<std::string>{});
    EXPECT_FALSE(FileExists(dir + "/b@ckup"));
    EXPECT_TRUE(FileExists(dir + "/zImage"));
}

}  // namespace
