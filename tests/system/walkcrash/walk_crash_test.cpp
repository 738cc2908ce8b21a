// The walk of the upgrade run over a device of an old build, killed before
// each of its renames and removals in turn, then the four start-up walks:
// whatever point the kill fell on, the files end as after a walk never killed.
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>

#include "accounts_fixture.h"
#include "config/config_upgrade.h"
#include "crash_points.h"
#include "devroot.h"
#include "step_fixture.h"
#include "walk_fixture.h"

using namespace kivo::test;

namespace {

// A folder on a memory file system for one test, holding what it held: the
// walks sync every file they write, a hundred times over. Keep and Restore
// bring it back to one state, with nothing a walk made since.
class InMemory {
public:
    InMemory(const std::string& dir, const char* mode) : dir_(dir), keep_("/.walkcrash" + dir)
    {
        Keep();
        mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("mode=") + mode).c_str()) == 0;
        if (mounted_)
            MustRun("cp -a " + keep_ + "/. " + dir + "/");
    }
    void Keep() { MustRun("rm -rf " + keep_ + " && mkdir -p " + keep_ + " && cp -a " + dir_ + "/. " + keep_ + "/"); }
    void Restore() { MustRun("find " + dir_ + " -mindepth 1 -delete && cp -a " + keep_ + "/. " + dir_ + "/"); }
    ~InMemory()
    {
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }

private:
    std::string dir_, keep_;
    bool mounted_ = false;
};

class WalkCrash : public AccountsTest {};

const char* kVersion = "/tmp/VERSION.500";
const std::vector<std::string> kTree = {"etc", "usr/kivo/etc"};

int WalkOfTheUpgradeRun()
{
    return UPDTConfigUpgrade(kVersion, "all", 0) == 0 ? 0 : 1;
}

int TheStartUpWalks()
{
    StartUpWalks(kVersion);
    return 0;
}

TEST_F(WalkCrash, KilledAnywhereTheStartUpWalksEndAsAfterACleanWalk)
{
    HoldToPowerCuts();
    InMemory etc("/etc", "0755"), kivoEtc("/usr/kivo/etc", "0755"), tmp("/tmp", "1777");
    LayBuild500Device();
    etc.Keep();
    kivoEtc.Keep();
    const auto lay = [&] {
        etc.Restore();
        kivoEtc.Restore();
        LayBuild500Device();
    };
    ASSERT_FALSE(RunToCrashPoint(0, WalkOfTheUpgradeRun).killed);
    ASSERT_FALSE(RunToCrashPoint(0, TheStartUpWalks).killed);
    const auto clean = FilesBelow(kTree);
    ASSERT_NE(clean.count("/etc/kivouser.conf"), 0u);
    const int swept = SweepCrashPoints(lay, WalkOfTheUpgradeRun, [&](int k, const CrashRun& run) {
        ASSERT_FALSE(RunToCrashPoint(0, TheStartUpWalks).killed);
        EXPECT_EQ(FilesDiffer(clean, FilesBelow(kTree)), "")
            << (run.killed ? "killed before point " + std::to_string(k) + " (" + run.at + ")" : "not killed");
    });
    EXPECT_GE(swept, 2);
    printf("[ figures ] the walk killed before each of its %d renames and removals\n", swept - 1);
}

}  // namespace
