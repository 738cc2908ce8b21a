// The whole package analysis of the upgrade run, and the -d disk check.
#include <cstring>
#include <gtest/gtest.h>

#include "checks/checks.h"
#include "state/state.h"
#include "tests/support/devroot.h"
#include "tests/support/updater_fixture.h"

namespace {

using namespace kivo::test;

// Runs AnalyzePatch and CheckVersionOnDisk against a simulated device and pins the code each
// refusal returns. The fixture first builds a state that passes; a test then spoils one thing and
// calls the check, so the code can be traced to that one cause. The derived fixtures add a system
// disk at /dev/sda1, whose installed version replaces the running one in the comparison. /tmpRoot
// is where that disk gets mounted, and the tests look there for a mount left behind.
const std::string kAnalyzePkg = "/volume1/upd@te";

// A plain model whose system partition can take the package, one internal
// volume with room, and a newer package for the same model.
class Analysis : public ::testing::Test {
public:
    void SetUp() override
    {
        // A plain model is sized by its disk geometry; with RAID support on, md0 would be asked
        // and the geometry set in Reset would not count.
        SetRaidSupport(false);
        volume_ = std::make_unique<MountedVolume>("/volume1", "ext4", 32);
        ASSERT_TRUE(volume_->ok());
        std::snprintf(gszUpdaterDir, sizeof gszUpdaterDir, "%s", kAnalyzePkg.c_str());
        Reset();
    }
    // Everything but the volume back to an acceptable package.
    void Reset()
    {
        WriteSystemVersion("", {"kivo_powerpc_nas4", 4, 2, 0, 1200});
        // Partition sizes are in sectors of half a KB. The package's 10240 KB plus the 10240 KB
        // reserve need 20480 KB, well within 50000. A data start of 200000 is too near for growth,
        // so the size counts as it stands.
        MakeSystemDiskGeometry(100000, 200000);  // 50000 KB, not resizable
        version_ = {};
        Package(version_);
        UnmountAll("/tmpRoot");
    }
    void TearDown() override
    {
        UnmountAll("/tmpRoot");
        volume_.reset();
    }
    void Package(const devsim::PackageVersion& v)
    {
        // The two sizes are overwritten here whatever the caller set, so a test that needs another
        // size has to build its own PackageSpec.
        devsim::PackageSpec spec;
        spec.version = v;
        spec.version.packageextractsize = "1024";
        spec.version.extractsize = "10240";
        MakePackage(kAnalyzePkg, spec);
    }
    int Analyze(int netInstall = 0)
    {
        // Filling the record with a pattern keeps values of an earlier run, or plain zeros, from
        // passing as fields the call has filled.
        std::memset(&record_, 0x5A, sizeof record_);
        return AnalyzePatch(netInstall, &record_);
    }

    devsim::PackageVersion version_;  // 4.3 build 1300 of the same model
    UPDT_PATCH_VERSION record_{};
    // Held by pointer so that TearDown decides when it is unmounted, after /tmpRoot.
    std::unique_ptr<MountedVolume> volume_;
};

TEST_F(Analysis, AcceptedPackageFillsTheRecord)
{
    EXPECT_EQ(Analyze(), 0);
    EXPECT_STREQ(record_.szUnique, "kivo_powerpc_nas4");
    EXPECT_EQ(record_.buildnumber, 1300);
    // 4 * 100 + 3 = 403.
    EXPECT_EQ(record_.firmware, 403);
    EXPECT_FALSE(IsMountPoint("/tmpRoot"));
}

TEST_F(Analysis, EachCheckRefusesWithItsCode)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and reach the fixture through
        // the argument. That needs the fixture's members to be public.
        void (*spoil)(Analysis&);
        int code;
    };
    const Case cases[] = {
        {"package without VERSION", [](Analysis&) { RemoveAll(kAnalyzePkg + "/VERSION"); }, 7},
        {"package without model", [](Analysis& a) { a.version_.omit = {"unique"}; a.Package(a.version_); }, 9},
        {"system partition too small", [](Analysis&) { MakeSystemDiskGeometry(16384, 200000); }, 16},
        {"running system without version",
         [](Analysis&) { RemoveAll("/etc.defaults/VERSION"); }, 6},
        {"running system without model",
         [](Analysis&) { RemoveAll("/etc.defaults/kivoinfo.conf"); }, 8},
        {"package not newer", [](Analysis& a) { a.version_.buildnumber = "1200"; a.Package(a.version_); }, 10},
        {"package of major 1", [](Analysis& a) { a.version_.major = "1"; a.Package(a.version_); }, 13},
        {"running firmware too old",
         [](Analysis&) { WriteSystemVersion("", {"kivo_powerpc_nas4", 3, 2, 0, 1200}); }, 20},
        {"another model", [](Analysis& a) { a.version_.unique = "kivo_88f6281_nas4"; a.Package(a.version_); }, 12},
        {"volume too small",
         [](Analysis& a) { a.version_.packageextractsize = "65536";
                           // Package() would put the size back to 1024, hence the separate spec.
                           // Twice 65536 KB is 128 MB against a 32 MB volume, while the unchanged
                           // extract size still fits the system partition, so the 16 comes from
                           // the volume.
                           devsim::PackageSpec s; s.version = a.version_; s.version.extractsize = "10240";
                           MakePackage(kAnalyzePkg, s); }, 16},
    };
    for (const auto& c : cases) {
        // Undoes the previous case, including files it deleted; otherwise an earlier fault could
        // answer for a later one.
        Reset();
        c.spoil(*this);
        EXPECT_EQ(Analyze(), c.code) << c.what;
    }
}

TEST_F(Analysis, ModelComparedWithoutCase)
{
    version_.unique = "KIVO_POWERPC_NAS4";
    Package(version_);
    EXPECT_EQ(Analyze(), 0);
}

class NetworkInstall : public Analysis {
public:
    void SetUp() override
    {
        Analysis::SetUp();
        disk_ = std::make_unique<SystemPartition>("/dev/sda1", 16);
        ASSERT_TRUE(disk_->ok());
    }
    void TearDown() override
    {
        // The base unmounts /tmpRoot first, since the disk may still be mounted there when it is
        // released.
        Analysis::TearDown();
        disk_.reset();
    }
    std::unique_ptr<SystemPartition> disk_;
};

TEST_F(NetworkInstall, ComparesWithTheSystemOnDisk)
{
    struct Case {
        const char* what;
        int diskBuild;  // 0: no system on the disk
        int code;
    };
    const Case cases[] = {
        {"empty disk", 0, 0},
        {"older system on disk", 1250, 0},
        {"same build on disk", 1300, 0},
        {"newer system on disk", 1301, 10},
    };
    for (const auto& c : cases) {
        // Clears the version left by the previous case, so that a diskBuild of 0 really means a
        // disk without a system.
        disk_->WithMounted("rm -rf $M/etc.defaults");
        if (c.diskBuild)
            disk_->PutSystemVersion({"kivo_powerpc_nas4", 4, 3, 0, c.diskBuild});
        // The package is build 1300. An equal build passes here, although the upgrade run refuses
        // it, and 1301 is the first build on disk that counts as newer.
        EXPECT_EQ(Analyze(1), c.code) << c.what;
        EXPECT_FALSE(IsMountPoint("/tmpRoot")) << c.what;
    }
}

TEST_F(NetworkInstall, SystemDiskThatCannotBeMounted)
{
    // Releasing the partition leaves nothing to mount at /dev/sda1.
    disk_.reset();
    ClearSyslog();
    EXPECT_EQ(Analyze(1), 5);
    EXPECT_TRUE(SyslogContains("fail to mount root partition at /tmpRoot"));
}

TEST_F(NetworkInstall, FailedCheckMountsNothing)
{
    RemoveAll(kAnalyzePkg + "/VERSION");
    EXPECT_EQ(Analyze(1), 7);
    EXPECT_FALSE(IsMountPoint("/tmpRoot"));
}

// -d: the network installer asks whether the package may go onto the disk.
class DiskCheck : public NetworkInstall {};

TEST_F(DiskCheck, OnASystemDiskWithAndWithoutVersion)
{
    EXPECT_EQ(CheckVersionOnDisk(kAnalyzePkg.c_str(), 1), 0);  // nothing installed
    disk_->PutSystemVersion({"kivo_powerpc_nas4", 4, 3, 0, 1300});
    EXPECT_EQ(CheckVersionOnDisk(kAnalyzePkg.c_str(), 1), 0);
    disk_->PutSystemVersion({"kivo_powerpc_nas4", 4, 3, 0, 1400});
    EXPECT_EQ(CheckVersionOnDisk(kAnalyzePkg.c_str(), 1), 10);
    // Build 100 is older than 1300, so the build comparison would pass and 13 can only come from
    // the major version.
    disk_->PutSystemVersion({"kivo_powerpc_nas4", 1, 9, 0, 100});
    EXPECT_EQ(CheckVersionOnDisk(kAnalyzePkg.c_str(), 1), 13);
    // The firmware steps of the running system do not apply to a disk.
    disk_->PutSystemVersion({"kivo_powerpc_nas4", 3, 2, 0, 100});
    EXPECT_EQ(CheckVersionOnDisk(kAnalyzePkg.c_str(), 1), 0);
    EXPECT_FALSE(IsMountPoint("/tmpRoot"));
}

TEST_F(DiskCheck, BrokenPackageOnlyMattersWhenTheDiskHasASystem)
{
    RemoveAll(kAnalyzePkg + "/VERSION");
    // With no system on the disk there is nothing to compare, and the missing VERSION goes
    // unnoticed.
    EXPECT_EQ(CheckVersionOnDisk(kAnalyzePkg.c_str(), 1), 0);
    disk_->PutSystemVersion({"kivo_powerpc_nas4", 4, 3, 0, 1300});
    EXPECT_EQ(CheckVersionOnDisk(kAnalyzePkg.c_str(), 1), 7);
}

TEST_F(DiskCheck, RefusedOutsideTheNetworkInstaller)
{
    ClearSyslog();
    // The second argument must say network install; 0 is refused with -1 and not with one of the
    // numbered codes.
    EXPECT_EQ(CheckVersionOnDisk(kAnalyzePkg.c_str(), 0), -1);
    EXPECT_TRUE(SyslogContains("Bad parameters: is network install: 0"));
    EXPECT_EQ(CheckVersionOnDisk(nullptr, 1), -1);
    EXPECT_FALSE(IsMountPoint("/tmpRoot"));
}

TEST_F(DiskCheck, NoSystemDisk)
{
    disk_.reset();
    EXPECT_EQ(CheckVersionOnDisk(kAnalyzePkg.c_str(), 1), 5);
}

TEST_F(DiskCheck, LeavesAMountItFoundInPlace)
{
    disk_->PutSystemVersion({"kivo_powerpc_nas4", 4, 3, 0, 1400});
    // Qualified because testing::Test has a member named Run that would hide the helper inside a
    // test body.
    ASSERT_EQ(kivo::test::Run("mkdir -p /tmpRoot && mount /dev/sda1 /tmpRoot"), 0);
    ClearSyslog();
    EXPECT_EQ(CheckVersionOnDisk(kAnalyzePkg.c_str(), 1), 10);
    EXPECT_TRUE(SyslogContains("already mounted. dev=/dev/sda1, path=/tmpRoot"));
    // The check unmounts only what it mounted itself. TearDown clears this mount.
    EXPECT_TRUE(IsMountPoint("/tmpRoot"));
}

}  // namespace
