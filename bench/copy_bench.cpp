// A tree between two volumes: KIVOFileCopyDirectory of 10,000 small files and
// one 512 MiB file against cp -a and rsync -a of the same tree in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/vfs.h>

#include "bench_util.h"
#include "kivo_copy.h"
#include "kivo_cxx/file_rewrite.h"

namespace {

constexpr int kFiles = 10000;

using kivo::bench::Seconds;

// The two volumes, with what the benchmark copies.
bool Volumes()
{
    static const bool ok = [] {
        if (!kivo::bench::MountTwoVolumes(1536))
            return false;
        if (std::system("mkdir -p /volume1/s/d /usr/kivo/bin && head -c 536870912 /dev/urandom > /volume1/s/big") !=
            0)
            return false;
        for (int i = 0; i < kFiles; ++i) {
            const std::string f = "/volume1/s/d/" + std::to_string(i % 100) + "/f" + std::to_string(i);
            if (i < 100)
                std::system(("mkdir -p /volume1/s/d/" + std::to_string(i)).c_str());
            kivo::ReplaceFileContents(f.c_str(), std::string(100 + i % 900, 'x'));
        }
        return true;
    }();
    return ok;
}

// One copy into a fresh /volume2/t after the last one's data are gone from
// the disk; its seconds, or a negative value when it failed.
template <typename F>
double Timed(F copy)
{
    std::system("rm -rf /volume2/t && sync");
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = copy();
    const auto t1 = std::chrono::steady_clock::now();
    return ok ? Seconds(t0, t1) : -1;
}

void BM_CopyTreeVsCpAndRsync(benchmark::State& state)
{
    if (!Volumes()) {
        state.SkipWithError("no volumes");
        return;
    }
    // The machine is shared: each round runs the three in another order, and
    // the best round of each counts.
    double best[3] = {1e9, 1e9, 1e9};
    int round = 0;
    for (auto _ : state) {
        double t[3];
        for (int k = 0; k < 3; ++k) {
            const int which = (k + round) % 3;
            t[which] = Timed([which] {
                if (which == 0)
                    return KIVOFileCopyDirectory("/volume1/s", "/volume2/t", nullptr) == 0;
                return std::system(which == 1 ? "cp -a /volume1/s /volume2/t" : "rsync -a /volume1/s/ /volume2/t/") == 0;
            });
        }
        ++round;
        for (int k = 0; k < 3; ++k) {
            if (t[k] < 0) {
                state.SkipWithError("a copy failed");
                return;
            }
            best[k] = std::min(best[k], t[k]);
        }
        state.SetIterationTime(t[0]);
    }
    state.counters["copy_s"] = best[0];
    state.counters["cp_a_s"] = best[1];
    state.counters["rsync_a_s"] = best[2];
    // Rates: above 1 means faster than the peer.
    state.counters["rate_vs_cp_a"] = best[1] / best[0];
    state.counters["rate_vs_rsync_a"] = best[2] / best[0];
    struct statfs fs;
    state.counters["on_ext4"] = statfs("/volume2", &fs) == 0 && fs.f_type == 0xEF53 ? 1 : 0;
}
BENCHMARK(BM_CopyTreeVsCpAndRsync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
