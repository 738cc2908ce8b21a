// Size of a 100,000-file tree: the library's walk against an nftw walk and
// against "du -sb" of the same tree, in the same run.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_fs.h"

namespace {

// DuSize spells this path out again in its command; change both together.
constexpr const char* kTree = "/tmp/dirsize-tree";
constexpr int kDirs = 100;
constexpr int kFilesPerDir = 1000;

// Lays the tree once per process, first removing what an earlier run left. Each benchmark calls
// it, so any of them can be run alone by a filter.
void MakeTree()
{
    static bool made = false;
    if (made)
        return;
    std::filesystem::remove_all(kTree);
    std::filesystem::create_directories(kTree);
    const std::string data(512, 'x');
    for (int d = 0; d < kDirs; ++d) {
        // Ten top folders of ten subfolders each: d = 37 goes to d7/s37.
        const std::string dir = std::string(kTree) + "/d" + std::to_string(d % 10) + "/s" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int f = 0; f < kFilesPerDir; ++f) {
            const std::string path = dir + "/f" + std::to_string(f);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                // Sizes run from 0 to 511 bytes, within the 512 bytes of data, and start again at
                // f = 512.
                if (::write(fd, data.data(), static_cast<size_t>(f % 512)) < 0) {
                }
                ::close(fd);
            }
        }
    }
    made = true;
}

// nftw passes its callback no user pointer, so the sum is kept here and NftwSize must clear it
// before each walk.
unsigned long long g_nftwSum;
int AddRegular(const char*, const struct stat* st, int type, struct FTW*)
{
    // FTW_F also covers devices and pipes, hence the second test.
    if (type == FTW_F && S_ISREG(st->st_mode))
        g_nftwSum += static_cast<unsigned long long>(st->st_size);
    // Any other value would stop the walk.
    return 0;
}

unsigned long long NftwSize()
{
    g_nftwSum = 0;
    ::nftw(kTree, AddRegular, 64, FTW_PHYS);
    return g_nftwSum;
}

// Its time includes starting a shell and du. Returns 0 when the pipe or the parse fails.
unsigned long long DuSize()
{
    FILE* p = ::popen("du -sb /tmp/dirsize-tree", "r");
    unsigned long long n = 0;
    if (p) {
        if (std::fscanf(p, "%llu", &n) != 1)
            n = 0;
        ::pclose(p);
    }
    return n;
}

template <typename F>
double SecondsPerRun(F f, int runs)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        benchmark::DoNotOptimize(f());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

// Times its own loop with a separate clock, because the ratios need our mean inside the function.
// The peers run after the loop, outside the reported time.
void BM_FullDirSize(benchmark::State& state)
{
    MakeTree();
    NftwSize();  // warm the caches for every walker alike
    unsigned long long size = 0;
    const auto t0 = std::chrono::steady_clock::now();
    int64_t runs = 0;
    for (auto _ : state) {
        size = KIVOFSGetFullDirSize(kTree);
        benchmark::DoNotOptimize(size);
        ++runs;
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
    const double nftw = SecondsPerRun(NftwSize, 5);
    const double du = SecondsPerRun(DuSize, 5);
    // The last size must equal the nftw sum; du's figure is used for its time alone.
    if (size != NftwSize())
        state.SkipWithError("sizes differ from the nftw walk");
    state.counters["files"] = kDirs * kFilesPerDir;
    state.counters["nftw_ms"] = nftw * 1e3;
    state.counters["du_ms"] = du * 1e3;
    state.counters["ratio_vs_nftw"] = ours / nftw;
    state.counters["ratio_vs_du"] = ours / du;
}
BENCHMARK(BM_FullDirSize)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NftwWalk(benchmark::State& state)
{
    MakeTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(NftwSize());
}
BENCHMARK(BM_NftwWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The work happens in a child process, so the wall time is the column to read; the CPU column
// misses du's own share.
void BM_DuSb(benchmark::State& state)
{
    MakeTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(DuSize());
}
BENCHMARK(BM_DuSb)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
