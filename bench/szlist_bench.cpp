// String list push and sort of 100,000 items against std::vector<std::string>
// with std::sort, both timed in every iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_util.h"
#include "kvlib_szlist.h"

namespace {

// Builds one list of path-like strings up front, then has each iteration copy it into both
// containers, sort them and read the first item.
constexpr int kItems = 100000;

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;

void BM_PushSort(benchmark::State& state)
{
    std::vector<std::string> items;
    // A fixed nonzero seed gives the same strings on each run; from zero, xorshift would yield
    // only zeros.
    uint32_t x = 2463534242u;
    for (int i = 0; i < kItems; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        items.push_back("/volume1/share/" + std::to_string(x));
    }
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += Seconds([&] {
            PKVLIBSZLIST l = KVLIBCSzListAlloc(0);
            for (const auto& s : items)
                KVLIBCSzListPush(&l, s.c_str());
            KVLIBCSzListSort(l, KVLIBSZLIST_SORT_STR);
            benchmark::DoNotOptimize(KVLIBCSzListGet(l, 0));
            // Freed inside the lambda because the vector's destructor also runs within its own.
            KVLIBCSzListFree(l);
        });
        peer += Seconds([&] {
            std::vector<std::string> v;
            for (const auto& s : items)
                v.push_back(s);
            std::sort(v.begin(), v.end());
            benchmark::DoNotOptimize(v.front().data());
        });
    }
    MeanTimes(state, 1e3, "szlist_ms", ours, "vector_ms", peer);
    // Both totals span the same iterations, so no division is needed: 3 s against 4 s gives 0.75,
    // the list being faster.
    state.counters["ratio"] = ours / peer;
}

}  // namespace

BENCHMARK(BM_PushSort)->Unit(benchmark::kMillisecond);
