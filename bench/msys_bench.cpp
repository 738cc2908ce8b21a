// The fixed-block road writing all eight rows (the whole 15 MiB flash) with
// its dd commands, against a shell script running the same eight commands.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kvlib_error.h"
#include "tools/devsim/flash_image.h"
#include "updater/lib/flash/flash.h"
#include "updater/lib/state/state.h"

namespace {

// Times UPDTMSysDoPatch writing all partitions against a generated shell script that runs one dd
// per partition. The board tables have to be selected before LayPackage, which takes the image
// file names from the global gPatchTable. Each round selects the tables and makes the plan again
// before either writer is timed. The two writers swap places after every round, and their times
// are summed separately for the counters. A failed step ends the program through Must, which also
// prints the updater library's last error and line.
void Must(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "msys_bench: %s failed (0x%04X line %d)\n", what, KVLIBCErrGet(),
                     KVLIBCErrGetLine());
        std::exit(1);
    }
}

// Reads the steady clock, so a change of the system time during a run cannot distort a span.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A package image for every row, each as large as its partition.
void LayPackage(const devsim::FlashDescription& d)
{
    std::system("mkdir -p /pkg");
    std::ofstream script("/pkg/rows.sh");
    std::string bytes;
    for (int i = 0; i < UPDT_MSYS_PARTS; ++i) {
        bytes.resize(d.parts[i].size);
        // The 977 * i shifts the pattern from row to row, so images do not start alike: byte 0 of
        // row 1 equals byte 977 of row 0.
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<char>(((k + 977u * i) * 2654435761u) >> 13);
        const std::string file = std::string("/pkg/") + gPatchTable[i].szFile;
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The exit 1 stops the script at the first dd that fails. Without it, the script would
        // report just the last command's status. The stream is closed when this function returns,
        // so the script is complete before a shell reads it.
        script << "/bin/dd if=\"" << file << "\" of=\"/dev/mtd" << i << "\" bs=16384 2>/dev/null || exit 1\n";
    }
}

void BM_MSysWriteAllRows(benchmark::State& state)
{
    const devsim::FlashDescription& d = devsim::FixedBoardFlash();
    // An empty result means success here, unlike the calls below that return 0 or a count.
    Must(devsim::BuildFlash("", d).empty(), "building the flash");
    UPDTSelectBoardTables(0);
    std::snprintf(gszUpdaterDir, sizeof gszUpdaterDir, "/pkg");
    LayPackage(d);
    FIS_IMAGE_DESC r[UPDT_MSYS_PARTS];
    Must(UPDTMSysGetPartitionInfo(r) == UPDT_MSYS_PARTS, "the partition list");
    double ours = 0, peer = 0;
    uint64_t bytes = 0;
    bool peerFirst = false;
    for (auto _ : state) {
        UPDTSelectBoardTables(0);
        Must(UPDTMSysInitPatchInfo(r, UPDT_MSYS_PARTS) == 0, "the plan");
        // Taking turns at going first keeps the page cache from favouring one.
        auto runPeer = [&] {
            const auto t = std::chrono::steady_clock::now();
            Must(std::system("/bin/sh /pkg/rows.sh") == 0, "the script");
            peer += Seconds(t);
        };
        // The peer runs before the updater's clock starts or after it has been read, so neither
        // time includes the other.
        if (peerFirst)
            runPeer();
        // A round in which this becomes non-zero is rejected, since the script has no matching
        // work.
        int reformatted = 0;
        const auto t = std::chrono::steady_clock::now();
        Must(UPDTMSysDoPatch(r, UPDT_MSYS_PARTS, &reformatted) == 0 && reformatted == 0,
             "writing the rows");
        ours += Seconds(t);
        if (!peerFirst)
            runPeer();
        peerFirst = !peerFirst;
        // Counted once per round although both sides write these bytes; each rate divides the same
        // total by its own time.
        for (const auto& p : d.parts)
            bytes += p.size;
    }
    const double mib = static_cast<double>(bytes) / (1 << 20);
    state.counters["updater_MiB/s"] = mib / ours;
    state.counters["sh+dd_MiB/s"] = mib / peer;
    state.counters["time_ratio"] = ours / peer; // goal: at most 1.1
}

}  // namespace

// An even number of rounds lets each side go first ten times.
BENCHMARK(BM_MSysWriteAllRows)->Unit(benchmark::kMillisecond)->Iterations(20);
