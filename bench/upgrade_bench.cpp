// The upgrade run as a whole process on the simulated device (64 MiB of
// flash, 48 MiB of new images, a 200 MiB system archive on the volume's file
// system), beside the work no upgrade can avoid, done with standard tools in
// the same run and with the same syncs: every partition saved once (each copy
// and its two folders synced, as the run's backup is), every image written
// and read back, and the archive renamed onto the volume, which is synced.
// The run is `-r`: no package analysis and no migration copy, whose system
// disk is not part of this comparison. The configuration walk a run ends
// with when "/initrd" exists starts programs no flash road needs: it is
// timed apart, on its own.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/devsim/flash_image.h"
#include "updater/lib/config/config_upgrade.h"
#include "tools/devsim/package_builder.h"

namespace {

const std::string kPkg = "/volume1/upd@te";

constexpr const char* kFlash = R"(# 64 MiB of flash in 64 KiB erase blocks
flash 0xFC000000 0x04000000 0x10000
directory 7
part 0 "RedBoot"        0xFC000000 0x00040000 pattern 1 0x0001A000
part 1 "zImage"         0xFC040000 0x01000000 pattern 2 0x00800000
part 2 "rd.gz"          0xFD040000 0x01800000 pattern 3 0x01000000
part 3 "AllLib.tgz"     0xFE840000 0x01700000 pattern 4 0x01000000
part 4 "vendor"         0xFFF40000 0x00010000 pattern 5 0x00001000
part 5 "kivocfg"        0xFFF50000 0x00080000 pattern 6 0x00008000
part 6 "RedBoot Config" 0xFFFD0000 0x00010000 pattern 7 0x00001000
part 7 "FIS Directory"  0xFFFE0000 0x00020000
)";

double Seconds(const std::string& cmd)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Prepare()
{
    devsim::FlashDescription d;
    if (!devsim::ParseFlashDescription(kFlash, "/", &d).empty() ||
        !devsim::BuildFlash("/", d).empty())
        std::exit(1);
    std::system("rm -rf /volume1 && mkdir -p /volume1 && sync");
    devsim::PackageSpec spec;
    spec.images = {{"zImage", devsim::ImageBytes("zImage", 9, 12 << 20)},
                   {"rd.bin", devsim::ImageBytes("rd.bin", 9, 20 << 20)},
                   {"AllLib.tgz", devsim::ImageBytes("AllLib.tgz", 9, 16 << 20)}};
    spec.archiveBytes = 200ull << 20;
    spec.updaterProgram = "/.devsim/build/updater";
    if (!devsim::BuildPackage(kPkg, spec).empty())
        std::exit(1);
    std::system("sync");
}

// What any upgrade of this flash must do, done by dd, cmp and mv: the saved
// copies synced as the run syncs them (each copy, its folder and the
// package's folder), the flash as it is written (no sync: a write to flash
// is done when it returns), the archive moved to the volume and that volume
// synced.
double Unavoidable()
{
    const std::string saved = kPkg + "/peer-backup";
    std::string cmd = "set -e; mkdir -m 0700 -p " + saved + "; ";
    for (int i = 0; i < 8; ++i)
        cmd += "dd if=/dev/mtd" + std::to_string(i) + " of=" + saved + "/mtd" + std::to_string(i) +
               " bs=16384 conv=fsync status=none; ";
    cmd += "sync " + saved + " " + kPkg + "; ";
    const char* images[][2] = {{"zImage", "1"}, {"rd.bin", "2"}, {"AllLib.tgz", "3"}};
    for (const auto& im : images) {
        const std::string src = kPkg + "/" + im[0];
        const std::string dev = std::string("/dev/mtd") + im[1];
        cmd += "dd if=" + src + " of=" + dev + " bs=128k conv=notrunc status=none; ";
        cmd += "cmp -n $(stat -c %s " + src + ") " + src + " " + dev + "; ";
    }
    // The hand-over on disk before success, as the run puts it there.
    cmd += "mv " + kPkg + "/hda1.tgz /volume1/peer.tar.gz; sync -f /volume1; mv /volume1/peer.tar.gz " + kPkg +
           "/hda1.tgz; rm -rf " + saved;
    return Seconds(cmd);
}

// The flash road alone: without "/initrd" the run ends without the walk.
void BM_UpgradeFlashRoad(benchmark::State& state)
{
    std::system("rm -rf /initrd");
    double ours = 0, peer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Prepare();
        peer += Unavoidable();
        Prepare();
        state.ResumeTiming();
        ours += Seconds("cd / && " + kPkg + "/updater -r /volume1 >/dev/null 2>&1");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["updater_s"] = ours / n;
    state.counters["dd_cmp_mv_s"] = peer / n;
    state.counters["ratio"] = ours / peer;  // goal: at most 1.3
}
BENCHMARK(BM_UpgradeFlashRoad)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The walk of the step table for every start-up point that the run ends
// with on a device (the build the firmware ships: the rows of every build).
void BM_UpgradeConfigWalk(benchmark::State& state)
{
    std::system("mkdir -p /initrd /etc.defaults /usr/share/zoneinfo/Timezone && "
                "cp /usr/share/zoneinfo/UTC /usr/share/zoneinfo/Timezone/UTC && "
                "echo 'timezone=\"UTC\"' >> /etc/kivoinfo.conf && "
                "echo 'buildnumber=\"99999\"' > /etc.defaults/VERSION");
    double walk = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        UPDTConfigUpgrade("/etc.defaults/VERSION", "all", 0);
        walk += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["walk_ms"] = 1e3 * walk / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UpgradeConfigWalk)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
