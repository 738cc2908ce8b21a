// The updater's start-up as a whole process, on the roads that run at every
// boot: -h and the configuration upgrade with nothing to do, each beside
// /bin/true started the same way in the same run (what any program costs to
// start here). The updater is the build's own (KIVO_BUILD_DIR); the goals are
// -h within 2x and -c within 3x of /bin/true. The device is one that has
// booted before: what the rows of every build set is in place already.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 200;
const std::string kUpdater = "/.devsim/build/updater";
// A device already at the newest build: the configuration walk finds no row.
constexpr const char* kNewest = "/tmp/VERSION.newest";

// Seconds for kRuns starts of argv, each waited for; exits on a failed start.
double Starts(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
        pid_t pid;
        int status = 0;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "failed: %s\n", argv[0]);
            std::exit(1);
        }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&fa);
    return s;
}

// What the rows of every build need of a configured device: a zone the
// firmware has and the model's LAN port count.
void ConfigureDevice()
{
    if (std::system("mkdir -p /usr/share/zoneinfo/Timezone /etc/sysconfig && "
                    "cp /usr/share/zoneinfo/UTC /usr/share/zoneinfo/Timezone/UTC && "
                    "echo 'timezone=\"UTC\"' >> /etc/kivoinfo.conf && "
                    "echo 'maxlanport=\"1\"' >> /etc.defaults/kivoinfo.conf") != 0) {
        std::fprintf(stderr, "cannot configure the device root\n");
        std::exit(1);
    }
}

void Compare(benchmark::State& state, const std::vector<std::string>& road)
{
    std::ofstream(kNewest) << "majorversion=\"9\"\nminorversion=\"9\"\nbuildnumber=\"99999\"\n";
    double ours = 0, peer = 0;
    for (auto _ : state) {
        peer += Starts({"/bin/true"});
        ours += Starts(road);
    }
    const double n = static_cast<double>(state.iterations()) * kRuns;
    state.counters["updater_ms"] = ours / n * 1e3;
    state.counters["true_ms"] = peer / n * 1e3;
    state.counters["ratio"] = ours / peer;
}

void BM_UpdaterHelp(benchmark::State& state)
{
    Compare(state, {kUpdater, "-h"});  // goal: ratio at most 2
}
BENCHMARK(BM_UpdaterHelp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdaterConfigNothingToDo(benchmark::State& state)
{
    ConfigureDevice();
    std::ofstream(kNewest) << "majorversion=\"9\"\nminorversion=\"9\"\nbuildnumber=\"99999\"\n";
    // The boot before this one: the rows of every build have done their work.
    if (std::system((kUpdater + " -c all -p " + kNewest + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("the configuration upgrade fails on the device");
        return;
    }
    Compare(state, {kUpdater, "-c", "all", "-p", kNewest});  // goal: ratio at most 3
}
BENCHMARK(BM_UpdaterConfigNothingToDo)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
