/*
 * Builds a small flash with known contents, takes it through the updater's own steps and reads
 * back what is left. ResetFlashWorld comes first: it writes the flash, empties the package folder
 * and resets globals of the updater that would otherwise carry over between tests. RunFlashRoad
 * then calls the updater in order and records the stage that failed, under faults set by
 * SetFaultPlan or, for dd, by FakeDd. Snapshot, Partition and DirEntry read through devsim instead
 * of the updater, so its mistakes cannot hide themselves.
 */
#include "flash_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "devroot.h"
#include "platform_fault.h"
#include "updater/lib/state/state.h"

// The flash builder is devsim's own (in the devsim library); the tests build the same flash with it.
#include "tools/devsim/flash_image.h"

namespace kivo::test {

devsim::FlashDescription TestFlash(bool junior)
{
    devsim::FlashDescription d;
    d.base = kTestBase;
    d.eraseSize = kTestErase;
    auto add = [&](const char* name, uint32_t blocks, size_t content, uint32_t seed) {
        // Partitions lie end to end: rd.gz, after 4 and 8 blocks, starts 12 erase blocks past the
        // base.
        uint32_t start = d.base;
        for (const auto& p : d.parts)
            start += p.size;
        d.parts.push_back({name, start, blocks * kTestErase, Bytes(content, seed), true});
    };
    add("RedBoot", 4, 0x2000, 1);
    add("zImage", 8, 0x6000, 2);
    add("rd.gz", 8, 0x5000, 3);
    if (!junior)
        add("AllLib.tgz", 12, 0x6000, 4);
    add("vendor", 2, 0x800, 5);
    if (!junior)
        add("kivocfg", 2, 0x400, 6);
    add("RedBoot Config", 1, 0x100, 7);
    add("FIS Directory", 1, 0, 0);
    // The directory is added last, so its index is 7 in the full layout and 5 in the junior one.
    d.directoryIndex = static_cast<int>(d.parts.size()) - 1;
    // The flash is exactly as large as its partitions: 38 erase blocks, or 24 for junior.
    d.flashSize = 0;
    for (const auto& p : d.parts)
        d.flashSize += p.size;
    return d;
}

std::string Bytes(size_t cb, uint32_t seed)
{
    std::string s(cb, '\0');
    uint32_t x = seed * 747796405u + 2891336453u;
    for (size_t i = 0; i < cb; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after a few steps.
        // The same size and seed give the same bytes each time.
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

void ResetFlashWorld(const devsim::FlashDescription& d, bool junior)
{
    ASSERT_EQ(devsim::BuildFlash("", d), "");
    PlatformFaultReload();
    RemoveAll(kTestPackage);
    std::filesystem::create_directories(kTestPackage);
    UPDTSelectBoardTables(junior ? 1 : 0);
    std::snprintf(gszUpdaterDir, sizeof gszUpdaterDir, "%s", kTestPackage);
    gIsGroupUpdate = 0;
    gTotalBytes = gDoneBytes = 0;
    // Entered again after being recreated: a process whose current folder was removed stays in the
    // removed one, even when the path exists again.
    ASSERT_EQ(::chdir(kTestPackage), 0);
    ClearSyslog();
}

void PutImage(const std::string& file, const std::string& bytes)
{
    WriteFile(std::string(kTestPackage) + "/" + file, bytes);
}

std::vector<FIS_IMAGE_DESC> ReadDirectory()
{
    FIS_IMAGE_DESC* p = nullptr;
    int n = 0;
    if (UPDTReadPartitionInfo(gszDevMtdPartition, &p, &n) != 0)
        return {};
    // Copied out so that the block the updater allocated can be freed here.
    std::vector<FIS_IMAGE_DESC> entries(p, p + n);
    std::free(p);
    return entries;
}

namespace {

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        // Without a further line end this takes the rest: "a\nb" gives two lines, "a\n" one.
        lines.push_back(text.substr(at, nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

constexpr const char* kDd = "/usr/bin/dd";
constexpr const char* kDebianDd = "/usr/bin/dd.debian";

}  // namespace

void SetFaultPlan(const std::string& plan)
{
    // Old records go first, so FiredFaults reports only what this plan sets off.
    RemoveAll(PLATFORM_FAULT_FIRED);
    RemoveAll(PLATFORM_FAULT_TRACE);
    if (plan.empty())
        RemoveAll(PLATFORM_FAULT_PLAN);
    else
        WriteFile(PLATFORM_FAULT_PLAN, plan);
    PlatformFaultReload();
}

void DisarmFaults()
{
    // Unlike an empty SetFaultPlan, this keeps the record of fired faults for the test to read.
    RemoveAll(PLATFORM_FAULT_PLAN);
    PlatformFaultReload();
}

std::vector<std::string> FiredFaults()
{
    return LinesOf(ReadFile(PLATFORM_FAULT_FIRED));
}

FlashRun RunFlashRoad(bool clearPlanBeforeRollback, const std::string& savedBackup,
                      const FlashRoadHooks& hooks)
{
    FlashRun r;
    r.before = ReadDirectory();
    if (r.before.empty() ||
        UPDTCheckPartitionInfo(r.before.data(), static_cast<int>(r.before.size())) != 0) {
        r.stage = 1;
        return r;
    }
    const int n = static_cast<int>(r.before.size());
    if (UPDTInitPatchInfo(r.before.data(), n) != 0) {
        r.stage = 2;
        return r;
    }
    if (hooks.beforeBackup)
        hooks.beforeBackup();
    // A saved backup takes the place of the one the updater would make, so a rollback can be tried
    // from chosen files. The folder is emptied first because the copy fails on a file already
    // there.
    if (!savedBackup.empty()) {
        const std::string dir = std::string(kTestPackage) + "/" SZ_UPDT_BACKUP_DIR;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::copy(savedBackup, dir, ec);
        if (ec) {
            r.stage = 3;
            return r;
        }
    } else if (!gIsGroupUpdate && UPDTBackupOldPartition(r.before.data(), n) != 0) {
        r.stage = 3;
        return r;
    }
    if (hooks.beforeWrite)
        hooks.beforeWrite();
    if (UPDTDoPatch(r.before.data(), n) != 0) {
        r.stage = 4;
        if (hooks.beforeRollback)
            hooks.beforeRollback();
        // Without this, faults still planned would strike the rollback too. The hook above runs
        // while they are armed.
        if (clearPlanBeforeRollback)
            DisarmFaults();
        // A group update made no backup of its own above, so it is not rolled back here either.
        if (!gIsGroupUpdate)
            r.rollback = UPDTRollBack(r.before.data(), n);
    }
    return r;
}

FakeDd::FakeDd()
{
    EXPECT_EQ(std::rename(kDd, kDebianDd), 0);
    // Only after the rename: writing first would overwrite the real dd.
    WriteFile(kDd, ReadFile(SourceDir() + "/tools/devsim/fakes/dd"), 0755);
    Plan("");
}

FakeDd::~FakeDd()
{
    Plan("");
    // The rename puts the real dd back over the fake in one step.
    std::rename(kDebianDd, kDd);
}

void FakeDd::Plan(const std::string& plan)
{
    // Records go along with the plan, so Runs and Fired count from the latest Plan call.
    for (const auto& f : std::filesystem::directory_iterator("/tmp"))
        if (f.path().filename().string().rfind("fake.dd.", 0) == 0)
            ::unlink(f.path().c_str());
    if (!plan.empty())
        WriteFile("/tmp/fake.dd.plan", plan);
}

std::vector<std::string> FakeDd::Fired() const
{
    return LinesOf(ReadFile("/tmp/fake.dd.fired"));
}

int FakeDd::Runs() const
{
    return static_cast<int>(LinesOf(ReadFile("/tmp/fake.dd.args")).size());
}

std::string Snapshot()
{
    return devsim::FlashSnapshot("");
}

std::string Partition(int index)
{
    return devsim::ReadPartition("", index);
}

devsim::FlashDirectoryEntry DirEntry(const std::string& name)
{
    devsim::FlashState s;
    EXPECT_EQ(devsim::ReadFlashState("", &s), "");
    for (const auto& e : s.directory)
        if (e.name == name)
            return e;
    // The test is marked failed but goes on with an empty entry.
    ADD_FAILURE() << "no directory entry " << name;
    return {};
}

}  // namespace kivo::test
