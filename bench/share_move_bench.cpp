// Moving a share between volumes: KIVOShareMove of 1 GiB in 10,000 files
// from /volume1 to /volume2 (copy through @tmp, rename into place, old tree
// removed), against cp -a of the same tree, a sync, and rm -rf of the source,
// in the same run. Each move starts on two fresh loop volumes whose tree was
// laid, synced and unmounted, so that neither side finds the other's pages
// in any cache; the order of the two alternates from round to round.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/vfs.h>
#include <unistd.h>

#include "bench_util.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_share_set.h"

namespace {

constexpr int kFiles = 10000;
constexpr size_t kFileBytes = (1u << 30) / kFiles;
constexpr const char* kMaster = "/tmp/share-master";

using kivo::bench::Seconds;

bool Sh(const std::string& cmd)
{
    return std::system(cmd.c_str()) == 0;
}

std::string Image(int v)
{
    return "/tmp/volume" + std::to_string(v) + ".img";
}

// The image's pages, written back, leave the machine's cache: the next
// mount reads the volume from the disk, and nothing else is dropped.
void Evict(const std::string& img)
{
    const int fd = open(img.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

bool Mount(int v)
{
    const std::string vol = "/volume" + std::to_string(v);
    // mount may fail to note the mount in /etc/mtab and say so: the mount is what counts.
    return Sh("mount -o loop " + Image(v) + " " + vol + " 2>/dev/null; mountpoint -q " + vol);
}

// Two new ext4 volumes, the share's tree laid on the first, then both
// unmounted, their images evicted and mounted again.
bool FreshVolumes()
{
    for (int v : {1, 2}) {
        const std::string vol = "/volume" + std::to_string(v);
        Sh("umount " + vol + " 2>/dev/null");
        if (!Sh("mkdir -p " + vol + " && rm -f " + Image(v) + " && truncate -s 2500M " + Image(v) +
                " && mkfs.ext4 -q -F " + Image(v) + " >/dev/null 2>&1") ||
            !Mount(v))
            return false;
    }
    if (!Sh(std::string("cp -a ") + kMaster + " /volume1/share && sync"))
        return false;
    for (int v : {1, 2}) {
        if (!Sh("umount /volume" + std::to_string(v)))
            return false;
        Evict(Image(v));
        if (!Mount(v))
            return false;
    }
    return true;
}

// The master tree, and the two volumes known to the volume list as the two
// RAID 1 spaces of the mapping file.
bool Device()
{
    static const bool ok = [] {
        for (int v : {1, 2}) {
            const std::string md = "md" + std::to_string(v + 1);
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
            Sh(std::string("mkdir -p ") + kMaster + "/d" + std::to_string(d));
        for (int i = 0; i < kFiles; ++i)
            kivo::ReplaceFileContents(
                (std::string(kMaster) + "/d" + std::to_string(i % 100) + "/f" + std::to_string(i)).c_str(), block);
        return Sh("sync");
    }();
    return ok;
}

void BM_ShareMoveVsCpRm(benchmark::State& state)
{
    if (!Device()) {
        state.SkipWithError("no master tree");
        return;
    }
    double ours = 0, peer = 0;
    int round = 0;
    bool onExt4 = true;
    for (auto _ : state) {
        double took[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            // Rounds alternate which of the two moves first.
            const bool oursNow = (k == 0) == (round % 2 == 0);
            if (!FreshVolumes()) {
                state.SkipWithError("no volumes");
                return;
            }
            struct statfs fs;
            onExt4 &= statfs("/volume2", &fs) == 0 && fs.f_type == 0xEF53;
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = oursNow ? KIVOShareMove("/volume1/share", "/volume2/share", SHARE_MOVE_ALL, nullptr) == 0 &&
                                          Sh("sync")
                                    // The copy on disk before the source goes, as a move must.
                                    : Sh("cp -a /volume1/share /volume2/share && sync && rm -rf /volume1/share && sync");
            const auto t1 = std::chrono::steady_clock::now();
            if (!ok || !Sh("test -d /volume2/share/d99 && test ! -e /volume1/share")) {
                state.SkipWithError("a move failed");
                return;
            }
            took[oursNow ? 0 : 1] = Seconds(t0, t1);
        }
        ++round;
        ours += took[0];
        peer += took[1];
        state.SetIterationTime(took[0]);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["share_move_s"] = ours / n;
    state.counters["cp_a_rm_s"] = peer / n;
    // Throughput against the peer's: above 1 is faster.
    state.counters["throughput_vs_cp_rm"] = peer / ours;
    state.counters["on_ext4"] = onExt4 ? 1 : 0;
}
BENCHMARK(BM_ShareMoveVsCpRm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
