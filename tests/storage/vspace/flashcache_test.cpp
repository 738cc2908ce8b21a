// The flash-cache layer over the fake flash-cache library of
// tools/devsim/fakes: the largest cache, the row's slots through the
// layer operations, the library loader and the SSD-cache lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_flashcache.h"
#include "kivo_space.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "sdk/storage/flashcache/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// The table of built layers, one line for each space: the space's device as key, then the layers
// from the bottom up and the reference. A create adds the line and a delete takes it out.
constexpr const char* kFlashcacheTable = "/tmp/vspace_layer.status";
// Files in this folder steer the fake library: a symbol's name with .rc sets what that function
// returns, while ram, bymem, stat.out and configs hold the data it hands out.
const std::string kFlashcacheScript = "/tmp/fake.libkivoflashcache.d/";
constexpr unsigned long long kGiB = 1024ULL * 1024;  // in KiB

// The calls logged by the fake library since its log was last removed, in order. A missing log
// counts as no calls. Only text closed by a line break becomes an entry.
std::vector<std::string> FlashcacheCalls()
{
    std::vector<std::string> lines;
    const std::string f = "/tmp/fake.libkivoflashcache.calls";
    const std::string all = FileExists(f) ? ReadFile(f) : "";
    size_t b = 0;
    for (size_t e; (e = all.find('\n', b)) != std::string::npos; b = e + 1)
        lines.push_back(all.substr(b, e - b));
    return lines;
}

// A null value removes the key, so a case can tell an absent setting from one that is set to 0.
void Default(const char* key, const char* value)
{
    if (value)
        ASSERT_GE(KVLIBCFileSetKeyValue("/etc.defaults/kivoinfo.conf", key, value, "%s=\"%s\"\n"), 0);
    else
        KVLIBCFileRemoveKey("/etc.defaults/kivoinfo.conf", key);
}

// A volume that sits directly on its device, since path and container path are the same. Fields
// not set here, such as szTopDev, start out zeroed.
SPACE_INFO CacheVolume(const char* path, const char* reference)
{
    SPACE_INFO s = {};
    std::strcpy(s.szPath, path);
    std::strcpy(s.szReference, reference);
    std::strcpy(s.szContainerPath, path);
    s.type = SPACE_TYPE_VOLUME;
    s.containerKind = 3;
    return s;
}

// Gives direct access to the single operations of the flash-cache layer. KIVOVirtualSpaceCreate
// and KIVOVirtualSpaceDeleteAll run the same operations but also keep the table file.
const VIRTUAL_SPACE_IMPLEMENT& Row()
{
    return *KIVOVirtualSpaceImplementGet(VSPACE_TYPE_FCACHE);
}

class FlashCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test meets a missing
        // library.
        if (!InstallFakeLibrary("libkivoflashcache.so", SZF_FLASHCACHE_LIBRARY))
            GTEST_SKIP() << "no fake flash-cache library in this build (static board build)";
        RemoveAll(kFlashcacheTable);
        RemoveAll("/etc/space");
        ::mkdir("/etc/space", 0700);
        Default("support_ssd_cache", "yes");
        // Both limits are taken out, so a test starts from the built-in behaviour and sets only
        // what it wants to try.
        Default("max_cache_gb", nullptr);
        Default("mem_for_cache_factor", nullptr);
        // 1000000 KiB free: a budget of 256000000 bytes with the factor 4.
        meminfo_ = std::make_unique<ProcFileBind>(
            "/proc/meminfo", "MemTotal:        4000000 kB\nMemFree:          600000 kB\n"
                             "MemAvailable:    900000 kB\nBuffers:          100000 kB\nCached:           300000 kB\n");
        ASSERT_TRUE(meminfo_->ok());
    }
    // gtest calls TearDown after a skip as well, when meminfo_ is still null; reset accepts that.
    void TearDown() override { meminfo_.reset(); }

    // Sparse images behind loop devices at the given paths.
    void Disk(const std::string& dev, int sizeMB)
    {
        // The image takes the last part of the device path as its name: /dev/sdq1 is backed by
        // /tmp/sdq1.img.
        const std::string img = "/tmp/" + dev.substr(dev.rfind('/') + 1) + ".img";
        MakeDiskImage(img, sizeMB);
        disks_.push_back(std::make_unique<LoopDisk>(img, dev));
        ASSERT_TRUE(disks_.back()->ok()) << dev;
    }

    std::unique_ptr<ProcFileBind> meminfo_;
    std::vector<std::unique_ptr<LoopDisk>> disks_;
};

TEST_F(FlashCache, LargestCacheSize)
{
    Disk("/dev/sdq", 2 * 1024 * 1024);  // 2 TiB backing device
    Disk("/dev/sdr", 200 * 1024);       // 200 GiB SSD
    Disk("/dev/sds", 50 * 1024);        // 50 GiB backing device
    // The limit is the smallest of the SSD, the backing device and max_cache_gb, where 0 does not
    // count. If the RAM needed for it is above the budget, the size the budget serves takes its
    // place, unless that is larger. With factor 4, a need of 300000000 is over 256000000, so
    // 10737418240 bytes, 10 GiB, is the result; with factor 2 the budget is 512000000 and the 200
    // GiB stand.
    const struct {
        const char* what;
        const char* maxGb;
        const char* factor;
        const char* backing;
        const char* ram;    // what the cache needs, bytes
        const char* bymem;  // what the budget serves, bytes
        unsigned long long want;
        const char* budget;  // the budget the library was asked about, or nullptr
    } cases[] = {
        {"no max_cache_gb: the SSD", nullptr, nullptr, "/dev/sdq", "1000", "1", 200 * kGiB, "256000000"},
        {"max 100 over 50 GiB: the backing device", "100", nullptr, "/dev/sds", "1000", "1", 50 * kGiB, nullptr},
        {"max 100 over 2 TiB", "100", nullptr, "/dev/sdq", "1000", "1", 100 * kGiB, nullptr},
        {"max 0 is no bound", "0", nullptr, "/dev/sdq", "1000", "1", 200 * kGiB, nullptr},
        {"the RAM cap", nullptr, nullptr, "/dev/sdq", "300000000", "10737418240", 10 * kGiB, "256000000"},
        {"factor 0 counts as 4", nullptr, "0", "/dev/sdq", "300000000", "10737418240", 10 * kGiB, "256000000"},
        {"factor 2", nullptr, "2", "/dev/sdq", "300000000", "10737418240", 200 * kGiB, "512000000"},
        {"served more than the limit", nullptr, nullptr, "/dev/sdq", "300000000", "999999999999999", 200 * kGiB,
         nullptr},
    };
    for (const auto& c : cases) {
        Default("max_cache_gb", c.maxGb);
        Default("mem_for_cache_factor", c.factor);
        WriteFile(kFlashcacheScript + "ram", c.ram);
        WriteFile(kFlashcacheScript + "bymem", c.bymem);
        // Removed for each row, because the checks below count the calls and address them by
        // position.
        RemoveAll("/tmp/fake.libkivoflashcache.calls");
        EXPECT_EQ(kivo::storage::flashcache::MaxCacheKB("/dev/sdr", c.backing), c.want) << c.what;
        const auto calls = FlashcacheCalls();
        // Both questions are put to the library in each row, even where the need of 1000 bytes is
        // far below the budget.
        ASSERT_EQ(calls.size(), 2u) << c.what;
        // Without max_cache_gb the limit is the whole SSD, and the library is asked in bytes: 200
        // GiB are 214748364800.
        if (!c.maxGb) {
            EXPECT_EQ(calls[0], "KIVOFlashCacheRamNeedGet " + std::to_string(200 * kGiB * 1024) + " 4096 0") << c.what;
        }
        // Free, buffers and cached add up to 600000 + 100000 + 300000 = 1000000 KiB. Times 1024
        // and divided by the factor, that is 256000000 for 4 and 512000000 for 2. The 900000 of
        // MemAvailable plays no part.
        if (c.budget) {
            EXPECT_EQ(calls[1], std::string("KIVOFlashCacheCountByMemSize ") + c.budget + " 4096 0") << c.what;
        }
    }

    // A failing memory call, or a library without the RAM symbol: the limit stands.
    WriteFile(kFlashcacheScript + "ram", "300000000");
    // If the answer of the failed call were used, these 1024 bytes would shrink the cache to 1
    // KiB.
    WriteFile(kFlashcacheScript + "bymem", "1024");
    WriteFile(kFlashcacheScript + "KIVOFlashCacheCountByMemSize.rc", "-1");
    EXPECT_EQ(kivo::storage::flashcache::MaxCacheKB("/dev/sdr", "/dev/sdq"), 200 * kGiB);
    // Devices that cannot be sized: no cache.
    ClearSyslog();
    EXPECT_EQ(kivo::storage::flashcache::MaxCacheKB("/dev/none", "/dev/none2"), 0u);
    EXPECT_TRUE(SyslogContains("Failed to get size of [/dev/none]"));
}

// A library without the RAM symbol, in a fresh process of this program: a
// loaded library stays (RTLD_NODELETE), so a new open by the same path in
// this one would find the full library again.
TEST_F(FlashCache, LibraryWithoutTheRamSymbolKeepsTheLimit)
{
    // The test body runs twice. Without the variable it is the parent, which starts this program
    // again for this one test and only judges the outcome; with the variable set it is the new
    // process and goes on to the checks below.
    if (!std::getenv("KIVO_FRESH_PROCESS")) {
        // By its path in the root, where the libraries it loads are found.
        const std::string self = BuildDir() + "/tests/test_storage_vspace";
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("KIVO_FRESH_PROCESS", "1", 1);
            ::execl(self.c_str(), "test", "--gtest_filter=FlashCache.LibraryWithoutTheRamSymbolKeepsTheLimit",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        RemoveAll("/tmp/fresh.ran");
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh process failed";
        // An exit code of 0 alone is not enough, since a skipped test ends that way too. The mark
        // file shows that the checks were reached.
        EXPECT_TRUE(FileExists("/tmp/fresh.ran")) << "the fresh process ran no check";
        return;
    }
    // Replaces the full library that SetUp put in place. This has to come before the first call
    // that loads it.
    ASSERT_TRUE(InstallFakeLibrary("libkivoflashcache_noram.so", SZF_FLASHCACHE_LIBRARY));
    Disk("/dev/sdq", 2 * 1024 * 1024);
    Disk("/dev/sdr", 200 * 1024);
    WriteFile(kFlashcacheScript + "ram", "300000000");
    // The need would exceed the budget and 1024 bytes would then leave 1 KiB, so a result of 200
    // GiB means that neither figure was used.
    WriteFile(kFlashcacheScript + "bymem", "1024");
    EXPECT_EQ(kivo::storage::flashcache::MaxCacheKB("/dev/sdr", "/dev/sdq"), 200 * kGiB);
    // Without the RAM symbol the other function is not called either.
    EXPECT_TRUE(FlashcacheCalls().empty());
    // Written last, so a failed assertion above leaves no mark; a failed expectation shows in the
    // exit code instead.
    WriteFile("/tmp/fresh.ran", "");
}

TEST_F(FlashCache, CreatedFromTheStoredConfiguration)
{
    Disk("/dev/sdq1", 64);
    Disk("/dev/sdr", 16);
    SPACE_INFO s = CacheVolume("/dev/sdq1", "/volume1");
    char out[128] = "";
    // No configuration for the space: nothing built, nothing recorded.
    EXPECT_EQ(KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_FCACHE, nullptr, out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_STEP);
    // After a failure the output still names the device below, so the caller has a path that
    // exists.
    EXPECT_STREQ(out, "/dev/sdq1");
    EXPECT_FALSE(FileExists(kFlashcacheTable));
    // Called directly, the operation reports ERR_BAD_PARAMETERS for the missing configuration;
    // through the layer call above, the same failure came out as ERR_VSPACE_STEP.
    const VSPACE_OP_ARGS bare = {"/dev/sdq1", &s, nullptr};
    EXPECT_EQ(Row().pfnCreate(&bare, out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    // Five fields split by bars. The third is the uuid of the cached space, here the same text as
    // its device, and the last is the reference; the test of changes below rewrites exactly these
    // two.
    WriteFile(kFlashcacheScript + "configs", "ssd-u|/dev/sdr|/dev/sdq1|/dev/sdq1|/volume1\n");
    RemoveAll("/tmp/fake.libkivoflashcache.calls");
    ASSERT_EQ(KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_FCACHE, nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/mapper/fcache0");
    // The space itself is updated as well: its top device is now the cache and no longer the plain
    // partition.
    EXPECT_STREQ(s.szTopDev, "/dev/mapper/fcache0");
    EXPECT_EQ(ReadFile(kFlashcacheTable), "/dev/sdq1=\"SPACE:/dev/sdq1,FCACHE:/dev/mapper/fcache0,REFERENCE:/volume1\"\n");
    const auto calls = FlashcacheCalls();
    // 16 MiB of SSD over 64 MiB: 16384 KiB at most.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "KIVOFlashCacheCreate /dev/sdr /dev/sdq1 0 16384 128"),
              calls.end());
    // A create also stores the configuration back, so the call has to show up beside the create
    // itself.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "KIVOFlashCacheConfigSet ssd-u|/dev/sdr|/dev/sdq1|/dev/sdq1|/volume1"),
              calls.end());
    // Every configuration set fetched was freed again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "KIVOFlashCacheConfigGet"),
              std::count(calls.begin(), calls.end(), "KIVOFlashCacheConfigFree"));

    // A refused create: the table keeps what it had.
    RemoveAll(kFlashcacheTable);
    WriteFile(kFlashcacheScript + "KIVOFlashCacheCreate.rc", "-1");
    EXPECT_EQ(KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_FCACHE, nullptr, out, sizeof out), -1);
    EXPECT_FALSE(FileExists(kFlashcacheTable));
}

TEST_F(FlashCache, DeleteTakesCacheSsdSpaceAndConfigurationInOrder)
{
    SPACE_INFO s = CacheVolume("/dev/sdq1", "/volume1");
    const std::string line = "/dev/sdq1=\"SPACE:/dev/sdq1,FCACHE:/dev/mapper/fcache0,REFERENCE:/volume1\"\n";
    // The device that the statistics name as the SSD side. The delete has to pass it on, as the
    // space does not know it.
    WriteFile(kFlashcacheScript + "stat.out", "/dev/md9");
    WriteFile(kFlashcacheTable, line);
    char out[128] = "";
    ASSERT_EQ(KIVOVirtualSpaceDeleteAll(&s, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/sdq1");
    // The line is taken out but the file stays, now empty.
    EXPECT_EQ(ReadFile(kFlashcacheTable), "");
    // The statistics come first because they supply /dev/md9 for the delete, and they are freed
    // last. The configuration goes only after the cache is gone.
    EXPECT_EQ(FlashcacheCalls(), (std::vector<std::string>{"KIVOFlashCacheStatGet 6 /dev/mapper/fcache0",
                                                 "KIVOFlashCacheDelete /dev/mapper/fcache0 /dev/md9",
                                                 "KIVOFlashCacheConfigDelete 5 (null) /volume1",
                                                 "KIVOFlashCacheStatFree"}));

    // The first failing step stops the rest; the statistics are freed.
    const struct {
        const char* symbol;
        const char* rc;
        std::vector<std::string> calls;
    } cases[] = {
        {"KIVOFlashCacheStatGet", "0", {"KIVOFlashCacheStatGet 6 /dev/mapper/fcache0"}},
        {"KIVOFlashCacheDelete",
         "-1",
         {"KIVOFlashCacheStatGet 6 /dev/mapper/fcache0", "KIVOFlashCacheDelete /dev/mapper/fcache0 /dev/md9",
          "KIVOFlashCacheStatFree"}},
        {"KIVOFlashCacheConfigDelete",
         "-1",
         {"KIVOFlashCacheStatGet 6 /dev/mapper/fcache0", "KIVOFlashCacheDelete /dev/mapper/fcache0 /dev/md9",
          "KIVOFlashCacheConfigDelete 5 (null) /volume1", "KIVOFlashCacheStatFree"}},
    };
    for (const auto& c : cases) {
        // Installing again gives each row a fresh start: the return code forced by the row before
        // and its calls must be gone, or the exact lists would not match.
        InstallFakeLibrary("libkivoflashcache.so", SZF_FLASHCACHE_LIBRARY);
        WriteFile(kFlashcacheScript + c.symbol + ".rc", c.rc);
        WriteFile(kFlashcacheTable, line);
        EXPECT_EQ(KIVOVirtualSpaceDeleteAll(&s, out, sizeof out), -1) << c.symbol;
        // A delete that fails part of the way keeps the table line, so the space is still known to
        // have a cache.
        EXPECT_EQ(ReadFile(kFlashcacheTable), line) << c.symbol;
        EXPECT_EQ(FlashcacheCalls(), c.calls) << c.symbol;
    }
    // Unload takes the cache device away without asking for statistics and makes no configuration
    // call, so the stored configuration remains.
    const VSPACE_OP_ARGS unload = {"/dev/mapper/fcache0", &s, nullptr};
    InstallFakeLibrary("libkivoflashcache.so", SZF_FLASHCACHE_LIBRARY);
    EXPECT_EQ(Row().pfnUnload(&unload), 0);
    EXPECT_EQ(FlashcacheCalls(), std::vector<std::string>{"KIVOFlashCacheDelete /dev/mapper/fcache0 (no statistics)"});
}

TEST_F(FlashCache, PermissionAndStatus)
{
    const struct {
        int spaceType;
        bool config;
        std::vector<int> allowed;  // actions 0 to 11 with 0 a create
    } cases[] = {
        {SPACE_TYPE_VOLUME, false, {1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1}},
        {SPACE_TYPE_ISCSI, true, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {SPACE_TYPE_POOL, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {SPACE_TYPE_SSD_CACHE, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Only the address is used, to pass a configuration that is not null.
    int cfg = 0;
    for (const auto& c : cases)
        for (int action = 0; action < 12; ++action) {
            const VSPACE_CANDO_ARGS a = {c.spaceType, c.config ? &cfg : nullptr, action, action == 0};
            // Without a configuration a volume is refused actions 2 and 4; with one, the iSCSI
            // space may do all twelve. Pools and SSD-cache spaces are refused each action even
            // with a configuration.
            EXPECT_EQ(Row().pfnCanDo(&a), c.allowed[action]) << c.spaceType << " action " << action;
        }
    EXPECT_EQ(Row().pfnCanDo(nullptr), 0);
    EXPECT_EQ(Row().pfnIsSupported(), 1);
    Default("support_ssd_cache", "no");
    EXPECT_EQ(Row().pfnIsSupported(), 0);

    SPACE_INFO s = CacheVolume("/dev/sdq1", "/volume1");
    // No path is given and the space has no top device, so the lookup goes by the space's own
    // path, as the call list at the end shows.
    const VSPACE_OP_ARGS args = {nullptr, &s, nullptr};
    int alive = 0;
    EXPECT_EQ(Row().pfnStatus(&args, &alive), 0);
    EXPECT_EQ(alive, 1);
    // A return of 0 means that no cache was found, which the status reports as an error and not as
    // a cache that is not alive.
    WriteFile(kFlashcacheScript + "KIVOFlashCacheStatGet.rc", "0");
    ClearSyslog();
    EXPECT_EQ(Row().pfnStatus(&args, &alive), -1);
    EXPECT_TRUE(SyslogContains("no flashcache found for space [/dev/sdq1]"));
    EXPECT_EQ(FlashcacheCalls(), (std::vector<std::string>{"KIVOFlashCacheStatGet 6 /dev/sdq1", "KIVOFlashCacheStatFree",
                                                 "KIVOFlashCacheStatGet 6 /dev/sdq1"}))
        << "statistics freed only where given";
}

TEST_F(FlashCache, ChangeOfReferenceAndUuid)
{
    SPACE_INFO s = CacheVolume("/dev/sdq1", "/volume1");
    const VIRTUAL_SPACE_IMPLEMENT& row = Row();
    WriteFile(kFlashcacheScript + "configs", "ssd-u|/dev/sdr|/dev/sdq1|/dev/sdq1|/volume1\n");

    // Asks for a new reference without giving one. The configuration is fetched before that is
    // noticed, so it also has to be freed on the way out.
    VSPACE_CHANGE_ARGS a = {VSPACE_CHANGE_REFERENCE, &s, nullptr, nullptr, nullptr};
    ClearSyslog();
    EXPECT_EQ(row.pfnChange(&a), -1);
    EXPECT_TRUE(SyslogContains("bad parameters, please provide szNewReferencePath"));
    EXPECT_EQ(FlashcacheCalls(), (std::vector<std::string>{"KIVOFlashCacheConfigGet", "KIVOFlashCacheConfigFree"}));

    a.szNewReference = "/volume7";
    ASSERT_EQ(row.pfnChange(&a), 0);
    // Only the last field changes; the uuid and the devices stay as they were.
    EXPECT_EQ(ReadFile(kFlashcacheScript + "configs"), "ssd-u|/dev/sdr|/dev/sdq1|/dev/sdq1|/volume7\n");

    // A new uuid: the configuration moves to it, the old one is removed.
    const VSPACE_CHANGE_ARGS u = {VSPACE_CHANGE_UUID, &s, "/dev/sdq1", "new-uuid", nullptr};
    RemoveAll("/tmp/fake.libkivoflashcache.calls");
    ASSERT_EQ(row.pfnChange(&u), 0);
    EXPECT_EQ(ReadFile(kFlashcacheScript + "configs"), "ssd-u|/dev/sdr|new-uuid|/dev/sdq1|/volume7\n");
    const auto calls = FlashcacheCalls();
    // The old entry is removed by its uuid with no reference given, whereas deleting a cache goes
    // by the reference and gives no uuid.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "KIVOFlashCacheConfigDelete 2 /dev/sdq1 (null)"), calls.end());
    // Both uuids are needed. The missing one appears as an empty text in the log line.
    const VSPACE_CHANGE_ARGS half = {VSPACE_CHANGE_UUID, &s, nullptr, "x", nullptr};
    ClearSyslog();
    EXPECT_EQ(row.pfnChange(&half), -1);
    EXPECT_TRUE(SyslogContains("please provide RAID UUID (old: , new: x)"));

    // Other flags change nothing; none at all is refused.
    RemoveAll("/tmp/fake.libkivoflashcache.calls");
    // 4 is neither the reference nor the uuid flag, so the call succeeds without touching the
    // library.
    const VSPACE_CHANGE_ARGS other = {4, &s, nullptr, nullptr, nullptr};
    EXPECT_EQ(row.pfnChange(&other), 0);
    const VSPACE_CHANGE_ARGS none = {0, &s, nullptr, nullptr, nullptr};
    EXPECT_EQ(row.pfnChange(&none), -1);
    EXPECT_TRUE(FlashcacheCalls().empty());
}

TEST_F(FlashCache, LoaderAndSsdCacheLookup)
{
    void* handle = nullptr;
    EXPECT_EQ(KIVOVirtualSpaceImplementSymGet(nullptr, SZF_FLASHCACHE_LIBRARY, "KIVOFlashCacheDelete"), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOVirtualSpaceImplementSymGet(&handle, nullptr, "KIVOFlashCacheDelete"), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    ClearSyslog();
    EXPECT_EQ(KIVOVirtualSpaceImplementSymGet(&handle, "/lib/none.so", "KIVOFlashCacheDelete"), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_TRUE(SyslogContains("Failed to dlopen [/lib/none.so], errno="));
    // The library opens but lacks the symbol, which gives a different error from a library that
    // cannot be opened.
    EXPECT_EQ(KIVOVirtualSpaceImplementSymGet(&handle, SZF_FLASHCACHE_LIBRARY, "NoSuchSymbol"), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_SYMBOL);
    EXPECT_EQ(handle, nullptr) << "a failed lookup hands out no handle";
    EXPECT_NE(KIVOVirtualSpaceImplementSymGet(&handle, SZF_FLASHCACHE_LIBRARY, "KIVOFlashCacheDelete"), nullptr);
    ASSERT_NE(handle, nullptr);
    void* kept = handle;
    // With a handle already in place no library name is needed: the symbol is looked up in the
    // open library and the handle stays the same, so one open serves several symbols.
    EXPECT_NE(KIVOVirtualSpaceImplementSymGet(&handle, nullptr, "KIVOFlashCacheStatGet"), nullptr);
    EXPECT_EQ(handle, kept);
    KIVOVirtualSpaceImplementLibClose(handle);

    // Only the SSD-cache space's own path: the library is never loaded.
    PSPACE_INFO list = nullptr;
    // The third field names the SSD-cache space directly, so neither the layer table nor the
    // statistics are needed to find it.
    const SSD_CACHE_QUERY own = {nullptr, nullptr, "/dev/md9"};
    ClearSyslog();
    EXPECT_EQ(KIVOSpaceSSDCacheInfoGet(&own, &list), -1);
    // The call fails as there is no such space here; the log line shows which path was looked up,
    // and that is what counts.
    EXPECT_TRUE(SyslogContains("failed to get SSD space [/dev/md9] of flashcache, ret=0"));
    EXPECT_TRUE(FlashcacheCalls().empty());

    // By the cached space's reference: the cache device from its line,
    // the SSD-cache space from the statistics, which are freed.
    WriteFile(kFlashcacheTable, "u=\"SPACE:/dev/sdq1,FCACHE:/dev/mapper/fcache0,REFERENCE:/volume1\"\n");
    // A different device from the /dev/md9 above, so the log line proves that the name now comes
    // from the statistics.
    WriteFile(kFlashcacheScript + "stat.out", "/dev/md8");
    const SSD_CACHE_QUERY byRef = {"/volume1", nullptr, nullptr};
    ClearSyslog();
    EXPECT_EQ(KIVOSpaceSSDCacheInfoGet(&byRef, &list), -1);
    EXPECT_TRUE(SyslogContains("failed to get SSD space [/dev/md8] of flashcache, ret=0"));
    EXPECT_EQ(FlashcacheCalls(), (std::vector<std::string>{"KIVOFlashCacheStatGet 6 /dev/mapper/fcache0", "KIVOFlashCacheStatFree"}));
    // /volume2 has no line in the table, so the search ends before any statistics are fetched.
    const SSD_CACHE_QUERY noCache = {"/volume2", nullptr, nullptr};
    EXPECT_EQ(KIVOSpaceSSDCacheInfoGet(&noCache, &list), -1);
    EXPECT_TRUE(SyslogContains("failed to get layer path of [] or [/volume2]"));
    // At least one of the three ways to name the cache has to be given, and so does a place for
    // the result, as the last call checks.
    const SSD_CACHE_QUERY empty = {nullptr, nullptr, nullptr};
    EXPECT_EQ(KIVOSpaceSSDCacheInfoGet(&empty, &list), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOSpaceSSDCacheInfoGet(&own, nullptr), -1);
}

}  // namespace
