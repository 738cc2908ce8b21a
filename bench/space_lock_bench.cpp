// Every iSCSI configuration write and every space action takes a space
// action lock. A lock and unlock pair is measured beside a plain semop pair
// with undo on a set of its own, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "bench_util.h"
#include "kivo_space_lock.h"

namespace {

constexpr int kPairs = 200000;

using kivo::bench::Seconds;

bool RunLocks()
{
    for (int i = 0; i < kPairs; ++i) {
        const int sem = KIVOSpaceLock(KIVO_SPACE_LOCK_ISCSI_TARGET, 10);
        if (sem < 0)
            return false;
        KIVOSpaceUnlock(sem);
    }
    return true;
}

bool RunSemop(int semId)
{
    struct sembuf take = {0, -1, SEM_UNDO}, give = {0, 1, SEM_UNDO};
    for (int i = 0; i < kPairs; ++i)
        if (semop(semId, &take, 1) != 0 || semop(semId, &give, 1) != 0)
            return false;
    return true;
}

void BM_SpaceLockPairVsSemop(benchmark::State& state)
{
    const int own = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    union {
        int val;
        struct semid_ds* buf;
    } arg;
    arg.val = 1;
    if (own < 0 || semctl(own, 0, SETVAL, arg) != 0) {
        state.SkipWithError("no semaphore set of its own");
        return;
    }
    double locks = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const bool a = RunLocks();
        auto t1 = std::chrono::steady_clock::now();
        const bool b = RunSemop(own);
        auto t2 = std::chrono::steady_clock::now();
        if (!a || !b) {
            state.SkipWithError("a lock or semop failed");
            break;
        }
        locks += Seconds(t0, t1);
        plain += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    semctl(own, 0, IPC_RMID);
    const double n = static_cast<double>(state.iterations()) * kPairs;
    state.counters["lock_pair_us"] = locks / n * 1e6;
    state.counters["semop_pair_us"] = plain / n * 1e6;
    state.counters["ratio_vs_semop"] = locks / plain;
}
BENCHMARK(BM_SpaceLockPairVsSemop)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
