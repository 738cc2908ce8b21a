// Writing and verifying 64 MiB of images on the simulated flash (unlock,
// erase, 16 KiB writes, 8 KiB verify reads, directory entry) against its
// physical limit: dd writing the same bytes and cmp reading them back.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kvlib_error.h"
#include "platform/sim/flash_sim.h"
#include "updater/lib/flash/flash.h"
#include "updater/lib/state/state.h"

namespace {

// Builds a simulated flash and three patterned image files, then times the updater against dd and
// cmp on the same partitions. LayFlash runs once and sets up the directory block, the updater's
// global paths and the device map. In each round Plan refills the global patch table before
// UPDTDoPatch uses it, and neither Plan nor MarkClean is inside a timed span. The order of kImages
// ties everything together: position i is window i, directory entry i and /dev/mtd i, with the
// directory itself last at 3.
constexpr uint32_t kErase = 0x10000;
// Added to a partition's offset to form the address in its directory entry: the second partition
// starts at offset 0x01810000, so its entry says 0xF9810000.
constexpr uint32_t kBase = 0xF8000000;
constexpr uint32_t kMiB = 1 << 20;
// The directory and the patch table know an image by name, while file is what lies under /pkg. The
// two differ for rd.gz, which is read from rd.bin.
struct Image {
    const char* name;
    const char* file;
    uint32_t bytes;
};
// 64 MiB in all, not block-aligned at the end, as real images are.
const Image kImages[] = {{"zImage", "zImage", 24 * kMiB - 1000},
                         {"rd.gz", "rd.bin", 24 * kMiB + 500},
                         {"AllLib.tgz", "AllLib.tgz", 16 * kMiB + 500}};

// Ends the whole program instead of skipping one benchmark. Callers put the working call itself in
// the argument, so the check must stay an ordinary function and not become an assert that a
// release build drops.
void Must(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "flash_bench: %s failed\n", what);
        std::exit(1);
    }
}

// Four partitions, each one block larger than its image, and the directory.
void LayFlash()
{
    kivo::flashsim::Layout l;
    l.base = kBase;
    l.eraseSize = kErase;
    // Has to match the order of the add calls below: three images take 0 to 2, so the directory is
    // 3.
    l.directoryIndex = 3;
    uint64_t at = 0;
    std::string dir(kErase, '\xFF');
    auto add = [&](const char* name, uint32_t size) {
        // Taken before the push, so the first window gets 0. The same index places the entry in
        // the directory at 256 * index.
        const int index = static_cast<int>(l.windows.size());
        l.windows.push_back({index, at, size});
        unsigned char e[256] = {};
        // The terminator is not copied; the zeroed array supplies it, as long as names stay under
        // the 16 bytes before the first field.
        std::memcpy(e, name, std::strlen(name));
        const uint32_t fields[] = {static_cast<uint32_t>(kBase + at), 0, size};
        // Stores the three fields big-endian from byte 16 on. The size of zImage, 385 blocks or
        // 0x01810000, becomes 01 81 00 00 at bytes 24 to 27.
        for (int f = 0; f < 3; ++f)
            for (int b = 0; b < 4; ++b)
                e[16 + 4 * f + b] = static_cast<unsigned char>(fields[f] >> (24 - 8 * b));
        std::memcpy(dir.data() + 256 * index, e, sizeof e);
        at += size;
    };
    // Dividing rounds down, so adding 2 gives the blocks needed plus a spare one for sizes that
    // are not whole blocks. For zImage 25,164,824 / 65,536 is 383, giving 385 blocks where 384
    // would hold it.
    for (const auto& img : kImages)
        add(img.name, (img.bytes / kErase + 2) * kErase);
    add("FIS Directory", kErase);
    l.flashSize = static_cast<uint32_t>(at);
    std::string flash(l.flashSize, '\xFF');
    flash.replace(l.windows[3].offset, dir.size(), dir);
    std::system("mkdir -p /.devsim/flash /dev /pkg");
    Must(kivo::flashsim::CreateFlash("", l, flash) == 0, "building the flash");

    static const UPDT_DEVICE_MAP map[] = {{"zImage", "/dev/mtd0"},
                                          {"rd.gz", "/dev/mtd1"},
                                          {"AllLib.tgz", "/dev/mtd2"},
                                          {"FIS Directory", "/dev/mtd3"},
                                          {nullptr, nullptr}};
    std::memcpy(gDeviceMap, map, sizeof map);
    std::snprintf(gszDevMtdPartition, sizeof gszDevMtdPartition, "/dev/mtd3");
    std::snprintf(gszUpdaterDir, sizeof gszUpdaterDir, "/pkg");
    Must(::chdir("/pkg") == 0, "chdir");
    std::string bytes;
    for (const auto& img : kImages) {
        bytes.resize(img.bytes);
        // A repeatable pattern without long runs of one value: bytes 0, 1 and 2 are 0, 187 and
        // 119. Each image starts the pattern again from 0.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        std::ofstream(std::string("/pkg/") + img.file, std::ios::binary).write(bytes.data(), bytes.size());
    }
}

// The plan the updater makes for these images: all written, none moved.
void Plan(const FIS_IMAGE_DESC* entries, int n)
{
    std::memset(gPatchTable, 0, sizeof gPatchTable);
    int i = 0;
    for (const auto& img : kImages)
        gPatchTable[i++] = {img.name, img.file, 0, 0, 0, 0, 0, 0, 1};
    gPatchEntryCount = i;
    if (UPDTInitPatchInfo(entries, n) != 0)
        std::fprintf(stderr, "plan error 0x%04X line %d\n", KVLIBCErrGet(), KVLIBCErrGetLine());
    // If the first row were not marked for writing, the updater would be timed on less work than
    // dd.
    Must(gPatchTable[0].fneedupdate == 1, "the write plan");
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_FlashWriteVerify(benchmark::State& state)
{
    LayFlash();
    int cb = 0;
    // The first call passes no buffer and collects the size in cb, which the second call hands
    // back. The count is checked in between because entries has room for exactly four.
    const int n = KIVOMTDGetPartitionInfo("/dev/mtd3", nullptr, 0, &cb);
    Must(n == 4, "reading the directory");
    FIS_IMAGE_DESC entries[4];
    Must(KIVOMTDGetPartitionInfo("/dev/mtd3", entries, cb, &cb) == n, "reading the directory");
    double ours = 0, peer = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        Plan(entries, n);
        auto t = std::chrono::steady_clock::now();
        Must(UPDTDoPatch(entries, n) == 0, "writing the images");
        ours += Seconds(t);

        t = std::chrono::steady_clock::now();
        for (size_t i = 0; i < 3; ++i) {
            char cmd[256];
            // The partition is longer than its image, so cmp needs -n to stop at the image's last
            // byte; otherwise it would meet the end of the shorter file and fail. The && makes a
            // failed dd fail the whole command.
            std::snprintf(cmd, sizeof cmd,
                          "/bin/dd if=/pkg/%s of=/dev/mtd%zu bs=16384 conv=notrunc 2>/dev/null && "
                          "/usr/bin/cmp -n %u /pkg/%s /dev/mtd%zu",
                          kImages[i].file, i, kImages[i].bytes, kImages[i].file, i);
            Must(std::system(cmd) == 0, "dd and cmp");
        }
        peer += Seconds(t);
        // dd wrote what the updater had written; the windows are as the
        // simulated flash left them, so the next round need not take them in.
        kivo::flashsim::MarkClean("", {0, 1, 2});
        for (const auto& img : kImages)
            bytes += img.bytes;
    }
    const double mib = static_cast<double>(bytes) / kMiB;
    state.counters["updater_MiB/s"] = mib / ours;
    state.counters["dd+cmp_MiB/s"] = mib / peer;
    // Above 1 the updater is the faster one. All three counters come from summed times, not from
    // an average of per-round rates.
    state.counters["ratio"] = peer / ours;
}

}  // namespace

// The library's own time column also covers planning and the peer, so the counters are the figures
// to read.
BENCHMARK(BM_FlashWriteVerify)->Unit(benchmark::kMillisecond)->Iterations(5);
