// Every file the library copies between volumes takes its side files along.
// KIVOEACopy of 10,000 files with a stream and a resource side file each,
// between two volumes, against cp -a of the same side files in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/vfs.h>

#include "bench_util.h"
#include "kivo_ea.h"
#include "kivo_eacopy.h"

namespace {

constexpr int kFiles = 10000;

using kivo::bench::Seconds;

// The two volumes, with what the benchmark copies.
bool Volumes()
{
    static const bool ok = [] {
        if (!kivo::bench::MountTwoVolumes(256))
            return false;
        std::system("mkdir -p /volume1/s /volume2/t /usr/kivo/bin && printf '#!/bin/sh\\nexit 0\\n' > "
                    "/usr/kivo/bin/kivoacltool && chmod 755 /usr/kivo/bin/kivoacltool");
        // Plain writes: a rewrite looks through its folder for what killed
        // writers left, which over 20,000 side files in one folder takes minutes.
        char side[4096];
        for (int i = 0; i < kFiles; ++i) {
            const std::string f = "/volume1/s/f" + std::to_string(i);
            kivo::bench::WriteText(f, "x");
            if (i == 0)
                KIVOEAMkdir(0, "/volume1/s/@eaDir");
            EAPath(1, f.c_str(), SZ_EA_KIND_STREAM, side, sizeof side);
            kivo::bench::WriteText(side, std::string(200, 's'));
            EAPath(1, f.c_str(), SZ_EA_KIND_RESOURCE, side, sizeof side);
            kivo::bench::WriteText(side, std::string(300, 'r'));
        }
        return true;
    }();
    return ok;
}

void BM_EaCopyVsCpA(benchmark::State& state)
{
    if (!Volumes()) {
        state.SkipWithError("no volumes");
        return;
    }
    double ours = 0, peer = 0;
    for (auto _ : state) {
        std::system("rm -rf /volume2/t/@eaDir");
        auto t0 = std::chrono::steady_clock::now();
        bool ok = true;
        for (int i = 0; i < kFiles; ++i) {
            const std::string n = "/f" + std::to_string(i);
            ok &= KIVOEACopy(("/volume1/s" + n).c_str(), ("/volume2/t" + n).c_str(), 0, 0, 2, 2, 0, 0) == 0;
        }
        auto t1 = std::chrono::steady_clock::now();
        std::system("rm -rf /volume2/t/@eaDir");
        auto t2 = std::chrono::steady_clock::now();
        ok &= std::system("cp -a /volume1/s/@eaDir /volume2/t/") == 0;
        auto t3 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("a copy failed");
            return;
        }
        ours += Seconds(t0, t1);
        peer += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["eacopy_s"] = ours / n;
    state.counters["cp_a_s"] = peer / n;
    state.counters["ratio_vs_cp_a"] = ours / peer;
    struct statfs fs;
    state.counters["on_ext4"] = statfs("/volume2", &fs) == 0 && fs.f_type == 0xEF53 ? 1 : 0;
}
BENCHMARK(BM_EaCopyVsCpA)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
