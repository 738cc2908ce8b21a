// A snapshot origin made and taken down through the library
// (KIVOSpaceSnapshotOriginCreate, then ...Remove) against the same two
// dmsetup commands started directly, on a real disk in the test VM:
// tools/bench.sh boots the VM for this program (bench/vm.list).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "kivo_snapshot_origin.h"

extern char** environ;

namespace {

constexpr const char* kDisk = "/dev/sda";

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;

// dmsetup with its output discarded, as a shell-free caller would start it.
bool Dmsetup(std::vector<std::string> args)
{
    args.insert(args.begin(), "/sbin/dmsetup");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    return r == 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

void BM_SnapshotOriginCreateRemove(benchmark::State& state)
{
    if (!std::getenv("KIVO_VM")) {
        state.SkipWithError("needs the test VM's device-mapper (tools/bench.sh boots it)");
        return;
    }
    const std::string table = "0 " + std::to_string(KIVOSpaceSnapshotOriginDevSizeGet(kDisk)) +
                              " snapshot-origin " + kDisk;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += Seconds([&] {
            char dev[128];
            if (KIVOSpaceSnapshotOriginCreate(kDisk, "/volume1", dev, sizeof dev) != 0 ||
                KIVOSpaceSnapshotOriginRemove("/volume1", dev) != 0)
                state.SkipWithError("the library's create or remove failed");
        });
        peer += Seconds([&] {
            if (!Dmsetup({"create", "vol1-origin", "--table", table}) || !Dmsetup({"remove", "vol1-origin"}))
                state.SkipWithError("dmsetup failed");
        });
    }
    MeanTimes(state, 1e3, "library_ms", ours, "dmsetup_ms", peer);
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_SnapshotOriginCreateRemove)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
