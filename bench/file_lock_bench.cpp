// Named locks under contention: 8 processes each making 1,000 locked updates
// of one settings file (take the device-settings lock exclusively, read a
// counter, write it back one higher, release), against one process making
// the same 8,000 locked updates in a row, in the same run. A waiter that
// slept past each release would leave the lock idle while it sleeps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

namespace {

constexpr const char* kDir = "/tmp/lockbench";
constexpr const char* kFile = "/tmp/lockbench/counter.conf";
constexpr int kProcesses = 8;
constexpr int kUpdatesEach = 1000;

// One locked update; false when the lock was not had or the file not written.
bool Update()
{
    if (KVLIBCFileLock(KVLIB_LOCK_INFO_EX, 5) != 0)
        return false;
    char value[32] = "0";
    KVLIBCFileGetKeyValue(kFile, "count", value, sizeof value, 0);
    const std::string next = std::to_string(std::atol(value) + 1);
    const bool ok = KVLIBCFileSetKeyValue(kFile, "count", next.c_str(), nullptr) == 1;
    return KVLIBCFileUnlock(KVLIB_LOCK_KIVOINFO) == 0 && ok;
}

long Count()
{
    char value[32] = "";
    if (KVLIBCFileGetKeyValue(kFile, "count", value, sizeof value, 0) <= 0)
        return -1;
    return std::atol(value);
}

bool Reset()
{
    return KVLIBCFileSetKeyValue(kFile, "count", "0", nullptr) == 1;
}

// The updates of `processes` processes, `each` apiece, all started at once.
bool RunUpdates(int processes, int each)
{
    int go[2];
    if (pipe(go) != 0)
        return false;
    std::vector<pid_t> pids;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = fork();
        if (pid < 0)
            break;
        if (pid == 0) {
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);  // all start together
            for (int i = 0; i < each; ++i)
                if (!Update())
                    _exit(1);
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // the go signal: every reader sees the end of the pipe
    bool ok = static_cast<int>(pids.size()) == processes;
    for (pid_t pid : pids) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok && Count() == static_cast<long>(processes) * each;
}

using kivo::bench::Seconds;

void BM_ContendedLockedUpdatesVsInARow(benchmark::State& state)
{
    // On a memory file system: the figure is the locks', not the disk's fsync.
    mkdir(kDir, 0755);
    if (mount("tmpfs", kDir, "tmpfs", 0, "size=4m") != 0 || !Reset()) {
        state.SkipWithError("no file system for the counter");
        return;
    }
    double contended = 0, inARow = 0;
    for (auto _ : state) {
        Reset();
        const auto t0 = std::chrono::steady_clock::now();
        const bool a = RunUpdates(kProcesses, kUpdatesEach);
        const auto t1 = std::chrono::steady_clock::now();
        Reset();
        const auto t2 = std::chrono::steady_clock::now();
        const bool b = RunUpdates(1, kProcesses * kUpdatesEach);
        const auto t3 = std::chrono::steady_clock::now();
        if (!a || !b) {
            state.SkipWithError("an update failed or was lost");
            break;
        }
        contended += Seconds(t0, t1);
        inARow += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t0, t1));
    }
    umount2(kDir, MNT_DETACH);
    const double n = static_cast<double>(state.iterations());
    state.counters["contended_s"] = contended / n;
    state.counters["in_a_row_s"] = inARow / n;
    state.counters["ratio_vs_in_a_row"] = contended / inARow;
}
BENCHMARK(BM_ContendedLockedUpdatesVsInARow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
