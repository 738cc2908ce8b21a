// Copying the system images to the system disk for a later system migration.
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "handover/handover.h"
#include "sysdisk/sysdisk.h"
#include "tests/support/devroot.h"
#include "tests/support/updater_fixture.h"

namespace {

using namespace kivo::test;

const std::string kMigrationPkg = "/tmp/migrationpkg";

class Migration : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRaidSupport(false);
        UnmountAll("/tmpRoot");
        RemoveAll("/tmpRoot");
        devsim::PackageSpec spec;
        spec.images = devsim::BoardImages(false, 7, 256 << 10);
        spec.extraFiles = {{"updater", "#!/bin/sh\nexit 0\n", 0755}};
        MakePackage(kMigrationPkg, spec);
        ASSERT_EQ(chdir(kMigrationPkg.c_str()), 0);  // the run works in its package folder
        disk_ = std::make_unique<SystemPartition>("/dev/sda1", 16);
        ASSERT_TRUE(disk_->ok());
    }
    void TearDown() override
    {
        UnmountAll("/tmpRoot");
        disk_.reset();
        chdir("/");
    }
    // The migration folder on the disk, listed as "name size" lines.
    std::string DiskPatchFolder() const
    {
        std::string out;
        disk_->WithMounted("cd $M/.kivo/patch 2>/dev/null && for f in *; do "
                           "echo \"$f $(stat -c %s \"$f\")\"; done",
                           &out);
        return out;
    }
    std::unique_ptr<SystemPartition> disk_;
};

TEST_F(Migration, CopiesTheFourFilesAndUnmounts)
{
    ClearSyslog();
    EXPECT_EQ(UPDTBackupMigrationImage(), 0);
    EXPECT_FALSE(IsMountPoint("/tmpRoot"));
    EXPECT_EQ(DiskPatchFolder(), "VERSION " + std::to_string(ReadFile(kMigrationPkg + "/VERSION").size()) +
                                     "\nrd.bin 262144\nupdater 17\nzImage 262144\n");
    EXPECT_TRUE(SyslogContains("successfully backup image for System Migration in path (/tmpRoot/.kivo/patch)."));
}

TEST_F(Migration, FolderOfAnEarlierCopyIsReplaced)
{
    disk_->WithMounted("mkdir -p $M/.kivo/patch && echo stale > $M/.kivo/patch/old.bin");
    EXPECT_EQ(UPDTBackupMigrationImage(), 0);
    EXPECT_EQ(DiskPatchFolder().find("old.bin"), std::string::npos);
}

TEST_F(Migration, SystemDiskAlreadyMountedStaysMounted)
{
    ASSERT_EQ(kivo::test::Run("mkdir -p /tmpRoot && mount /dev/sda1 /tmpRoot"), 0);
    ClearSyslog();
    EXPECT_EQ(UPDTBackupMigrationImage(), 0);
    EXPECT_TRUE(SyslogContains("already mounted. dev=/dev/sda1, path=/tmpRoot"));
    // It was not this copy's mount to take away.
    EXPECT_TRUE(IsMountPoint("/tmpRoot"));
    EXPECT_TRUE(FileExists("/tmpRoot/.kivo/patch/zImage"));
}

TEST_F(Migration, TooFullDiskSkipsTheCopy)
{
    disk_->Fill(256);  // less than the two 256 KiB images need
    ClearSyslog();
    EXPECT_EQ(UPDTBackupMigrationImage(), -1);
    EXPECT_TRUE(SyslogContains("not enough space."));
    EXPECT_TRUE(SyslogContains("not enough space for backup kivo image."));
    EXPECT_FALSE(IsMountPoint("/tmpRoot"));
    EXPECT_EQ(DiskPatchFolder(), "");
}

TEST_F(Migration, FailedMountTouchesNothingOnTheRunningRoot)
{
    disk_.reset();  // no system device at all
    WriteFile("/dev/sda1", "");  // a device node that is no file system
    ClearSyslog();
    EXPECT_NE(UPDTBackupMigrationImage(), 0);
    EXPECT_TRUE(SyslogContains("mount root partition failed. devPath=/dev/sda1, path=/tmpRoot"));
    EXPECT_TRUE(SyslogContains("fail to mount root partition at /tmpRoot"));
    // Without the disk, "/tmpRoot" is a plain folder of the root: nothing may land there.
    EXPECT_FALSE(FileExists("/tmpRoot/.kivo"));
    RemoveAll("/dev/sda1");
}

TEST_F(Migration, MissingImageStopsTheCopy)
{
    RemoveAll(kMigrationPkg + "/rd.bin");
    ClearSyslog();
    EXPECT_EQ(UPDTBackupMigrationImage(), -1);
    EXPECT_TRUE(SyslogContains("can't stat file rd.bin"));
    EXPECT_FALSE(IsMountPoint("/tmpRoot"));
}

TEST_F(Migration, HelpersJudgeTheirCommands)
{
    char names[2 * UPDT_PATCH_NAME_SLOT] = {};
    std::snprintf(names, UPDT_PATCH_NAME_SLOT, "zImage");
    std::snprintf(names + UPDT_PATCH_NAME_SLOT, UPDT_PATCH_NAME_SLOT, "absent.bin");
    const std::string target = "/tmp/migration target";
    RemoveAll(target);
    ASSERT_EQ(UPDTMakeBootFolder(target.c_str()), 0);
    ClearSyslog();
    // The first file is copied (relative to the package folder), the second fails the copy.
    EXPECT_NE(UPDTBackupImageFiles(2, names, target.c_str()), 0);
    EXPECT_EQ(ReadFile(target + "/zImage"), ReadFile(kMigrationPkg + "/zImage"));
    EXPECT_TRUE(SyslogContains("fail to backup image files. file(absent.bin), to path(/tmp/migration target)"));

    // A folder below a regular file cannot be made: mkdir's status says so.
    WriteFile("/tmp/plainfile", "x");
    ClearSyslog();
    EXPECT_NE(UPDTMakeBootFolder("/tmp/plainfile/patch"), 0);
    EXPECT_TRUE(SyslogContains("fail to create kivo boot folder (/tmp/plainfile/patch)"));
    EXPECT_EQ(UPDTMakeBootFolder("/tmp/migration target"), 0);
    EXPECT_FALSE(FileExists(target + "/zImage"));  // emptied
}

TEST_F(Migration, MountsOverAForeignMount)
{
    MountedPseudo other("/tmpRoot", "tmpfs");
    ASSERT_TRUE(other.ok());
    int mounted = 0;
    EXPECT_EQ(UPDTIMountRootPartition("/dev/sda1", "/tmpRoot", &mounted), 0);
    EXPECT_EQ(mounted, 1);
    EXPECT_EQ(UPDTUmountRootPartition("/tmpRoot"), 0);
    EXPECT_TRUE(IsMountPoint("/tmpRoot"));  // the tmpfs below is back
}

}  // namespace
