// The configuration walk runs at every start-up point of every boot: the cost
// it adds to a boot is one whole "updater -c" process beside /bin/true.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const kUpdater = "/.devsim/build/updater";
const char* const kVersion = "/tmp/bench-config/VERSION";

void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Runs argv to its end with its output discarded; the wall time in seconds,
// or a negative value when it did not exit with status 0 (or failedOk, for a
// walk whose steps failed on the bench's bare device but walked every row).
double TimeProcess(std::vector<const char*> argv, int failedOk = 0)
{
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv.data()), environ);
    int status = 0;
    if (rc == 0)
        waitpid(pid, &status, 0);
    auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0 || !WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != failedOk))
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

// Previous build 1 and "-c all": every row of both tables is admitted. Peers
// in the same run: /bin/true (a process that does nothing) and "updater -h"
// (the same program's start-up records without a walk), so that the walk's
// own share shows beside what the whole process adds to a boot.
void BM_ConfigWalkVsTrue(benchmark::State& state)
{
    WriteText(kVersion, "buildnumber=\"1\"\n");
    if (access("/etc.defaults/kivoinfo.conf", F_OK) != 0)
        WriteText("/etc.defaults/kivoinfo.conf", "unique=\"kivo_ppc_ds\"\n");
    if (access(kUpdater, X_OK) != 0) {
        state.SkipWithError("no updater in the build tree (set KIVO_BUILD_DIR)");
        return;
    }
    double walk = 0, peer = 0, start = 0;
    for (auto _ : state) {
        double w = TimeProcess({kUpdater, "-c", "all", "-p", kVersion}, 255);
        double t = TimeProcess({"/bin/true"});
        double h = TimeProcess({kUpdater, "-h"});
        if (w < 0 || t < 0 || h < 0) {
            state.SkipWithError("updater -c, updater -h or /bin/true failed");
            return;
        }
        walk += w;
        peer += t;
        start += h;
        state.SetIterationTime(w);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["walk_ms"] = walk / n * 1e3;
    state.counters["true_ms"] = peer / n * 1e3;
    state.counters["added_ms"] = (walk - peer) / n * 1e3;
    state.counters["ratio_vs_true"] = walk / peer;
    state.counters["walk_only_ms"] = (walk - start) / n * 1e3;
}
BENCHMARK(BM_ConfigWalkVsTrue)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
