// Moving a share between volumes: KIVOShareMove of 1 GiB in 10,000 files
// from /volume1 to /volume2 (copy through @tmp, rename into place, old tree
// removed), against cp -a of the same tree followed by rm -rf of the source,
// in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/vfs.h>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_share_set.h"

namespace {

constexpr int kFiles = 10000;
constexpr size_t kFileBytes = (1u << 30) / kFiles;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

bool Sh(const std::string& cmd)
{
    return std::system(cmd.c_str()) == 0;
}

// Two ext4 volumes on loop images, known to the volume list as the two
// RAID 1 spaces of the mapping file.
bool Volumes()
{
    static const bool ok = [] {
        for (int v : {1, 2}) {
            const std::string vol = "/volume" + std::to_string(v), img = "/tmp/volume" + std::to_string(v) + ".img";
            const std::string md = "md" + std::to_string(v + 1);
            // mount may fail to note the mount in /etc/mtab and say so: the mount is what counts.
            if (!Sh("mkdir -p " + vol + " && truncate -s 2500M " + img + " && mkfs.ext4 -q -F " + img +
                    " >/dev/null 2>&1; mount -o loop " + img + " " + vol + " 2>/dev/null; mountpoint -q " + vol))
                return false;
            Sh("printf 'major_version=1\\nminor_version=2\\nlevel=1\\nsize=1024\\nraid_disks=2\\nbytes=3145728\\n"
               "sync=0 0 0\\n' > /dev/" + md + " && for d in a b; do mkdir -p /sys/block/" + md + "/md/dev-sd${d}" +
               std::to_string(v + 2) + " && echo in_sync > /sys/block/" + md + "/md/dev-sd${d}" +
               std::to_string(v + 2) + "/state && echo 0 > /sys/block/" + md + "/md/dev-sd${d}" +
               std::to_string(v + 2) + "/slot; done");
        }
        Sh("mkdir -p /tmp/space /usr/kivo/bin /etc.defaults && printf '<?xml version=\"1.0\"?>\\n<spaces>\\n"
           "<space path=\"/dev/md2\" reference=\"/volume1\"><device><raid path=\"/dev/md2\" level=\"raid1\"/>"
           "</device></space>\\n<space path=\"/dev/md3\" reference=\"/volume2\"><device><raid path=\"/dev/md3\" "
           "level=\"raid1\"/></device></space>\\n</spaces>\\n' > /tmp/space/space_mapping.xml && "
           "printf 'usbportcfg=\"0x30000\"\\nesataportcfg=\"0x40\"\\ninternalportcfg=\"0xf\"\\n' > "
           "/etc.defaults/kivoinfo.conf && printf '#!/bin/sh\\nexit 0\\n' > /usr/kivo/bin/kivoacltool && "
           "chmod 755 /usr/kivo/bin/kivoacltool");
        const std::string block(kFileBytes, 'd');
        for (int d = 0; d < 100; ++d)
            Sh("mkdir -p /volume1/master/d" + std::to_string(d));
        for (int i = 0; i < kFiles; ++i)
            kivo::ReplaceFileContents(("/volume1/master/d" + std::to_string(i % 100) + "/f" + std::to_string(i)).c_str(),
                                      block);
        return Sh("sync");
    }();
    return ok;
}

void BM_ShareMoveVsCpRm(benchmark::State& state)
{
    if (!Volumes()) {
        state.SkipWithError("no volumes");
        return;
    }
    double ours = 0, peer = 0;
    for (auto _ : state) {
        bool ok = Sh("rm -rf /volume2/share /volume2/@tmp /volume1/share && cp -a /volume1/master /volume1/share && "
                     "sync && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; true");
        auto t0 = std::chrono::steady_clock::now();
        ok &= KIVOShareMove("/volume1/share", "/volume2/share", SHARE_MOVE_ALL, nullptr) == 0;
        ok &= Sh("sync");
        auto t1 = std::chrono::steady_clock::now();
        ok &= Sh("rm -rf /volume2/share && cp -a /volume1/master /volume1/share && sync && "
                 "echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; true");
        auto t2 = std::chrono::steady_clock::now();
        ok &= Sh("cp -a /volume1/share /volume2/share && rm -rf /volume1/share && sync");
        auto t3 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("a move failed");
            return;
        }
        ours += Seconds(t0, t1);
        peer += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["share_move_s"] = ours / n;
    state.counters["cp_a_rm_s"] = peer / n;
    // Throughput against the peer's: above 1 is faster.
    state.counters["throughput_vs_cp_rm"] = peer / ours;
    struct statfs fs;
    state.counters["on_ext4"] = statfs("/volume2", &fs) == 0 && fs.f_type == 0xEF53 ? 1 : 0;
}
BENCHMARK(BM_ShareMoveVsCpRm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
