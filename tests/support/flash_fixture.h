// A small simulated flash for the flash tests: the normal board's eight
// partitions (or the junior board's six) in 4 KiB erase blocks, an upgrade
// package in /pkg, and the flash road of the upgrade run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/devsim/flash_image.h"
#include "updater/lib/flash/flash.h"

namespace kivo::test {

constexpr uint32_t kTestErase = 0x1000;
constexpr uint32_t kTestBase = 0xFF000000;
constexpr const char* kTestPackage = "/pkg";

// Normal board: RedBoot 4 blocks, zImage 8, rd.gz 8, AllLib.tgz 12, vendor 2,
// kivocfg 2, RedBoot Config 1, FIS Directory 1 (38 blocks in all).
devsim::FlashDescription TestFlash(bool junior = false);

// Builds the flash, empties /pkg, selects the board's tables, points the
// package directory at /pkg (and changes into it), clears -g, the fault plan
// and the syslog lines.
void ResetFlashWorld(const devsim::FlashDescription& d, bool junior = false);

// Writes an image into the package.
void PutImage(const std::string& file, const std::string& bytes);
// Deterministic bytes of a given length.
std::string Bytes(size_t cb, uint32_t seed);

// The directory as the run reads it (empty on failure).
std::vector<FIS_IMAGE_DESC> ReadDirectory();

// Writes the fault plan and makes this process read it afresh.
void SetFaultPlan(const std::string& plan);
// Takes the plan away but keeps the record of the faults that fired.
void DisarmFaults();
std::vector<std::string> FiredFaults();

// The flash road of the upgrade run: directory, plan, backup, write, and the
// rollback after a failed write. Unless asked to keep it, the plan is
// cleared before the rollback, so that faults strike the way forward only.
struct FlashRun {
    int stage = 0;       // 0 success; 1 directory (unread or refused), 2 plan, 3 backup, 4 write failed
    int rollback = 1;    // UPDTRollBack's result when it ran
    std::vector<FIS_IMAGE_DESC> before;
};
struct FlashRoadHooks {
    std::function<void()> beforeBackup;    // the plan is made
    std::function<void()> beforeWrite;     // the plan is made and the copies saved
    std::function<void()> beforeRollback;  // the write failed
};
// With savedBackup, the saved copies are taken from that folder instead of
// being made afresh (they must be of the same flash).
FlashRun RunFlashRoad(bool clearPlanBeforeRollback = true, const std::string& savedBackup = "",
                      const FlashRoadHooks& hooks = {});

// Debian's dd replaced by tools/devsim/fakes/dd while the object lives: every
// run recorded, and the runs its plan names spoilt (a failure, or one wrong
// byte in what it wrote).
class FakeDd {
public:
    FakeDd();
    ~FakeDd();
    FakeDd(const FakeDd&) = delete;
    FakeDd& operator=(const FakeDd&) = delete;
    // The fake's plan ("fail TARGET N [COUNT]", "byte TARGET N [COUNT]" lines;
    // "" spoils nothing); its counts and records start afresh.
    void Plan(const std::string& plan);
    // "KIND TARGET N" of each run spoilt since the plan was set.
    std::vector<std::string> Fired() const;
    // Runs since the plan was set.
    int Runs() const;
};

// Byte image of the whole flash with the window extents.
std::string Snapshot();
// The bytes of /dev/mtdN.
std::string Partition(int index);
// The directory entry named name (fails the test when absent).
devsim::FlashDirectoryEntry DirEntry(const std::string& name);

}  // namespace kivo::test
