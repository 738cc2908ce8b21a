// String hash set and get of 100,000 pairs against std::unordered_map, both
// timed in every iteration so the ratio holds on a noisy machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_util.h"
#include "kvlib_szhash.h"

namespace {

constexpr int kPairs = 100000;

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;

// Keys shaped like the settings the system keeps: a name and a number.
std::vector<std::string> Keys(const char* prefix)
{
    std::vector<std::string> k;
    k.reserve(kPairs);
    for (int i = 0; i < kPairs; ++i)
        k.push_back(prefix + std::to_string(i));
    return k;
}

void Run(benchmark::State& state, const std::vector<std::string>& keys)
{
    std::vector<std::string> values;
    for (int i = 0; i < kPairs; ++i)
        values.push_back("value of " + std::to_string(i * 7));
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += Seconds([&] {
            PKVLIBSZHASH h = KVLIBCSzHashAlloc(0);
            for (int i = 0; i < kPairs; ++i)
                KVLIBCSzHashSetValue(&h, keys[i].c_str(), values[i].c_str());
            size_t sum = 0;
            for (int i = 0; i < kPairs; ++i)
                sum += KVLIBCSzHashGetValue(h, keys[i].c_str())[0];
            benchmark::DoNotOptimize(sum);
            KVLIBCSzHashFree(h);
        });
        peer += Seconds([&] {
            std::unordered_map<std::string, std::string> m;
            for (int i = 0; i < kPairs; ++i)
                m[keys[i]] = values[i];
            size_t sum = 0;
            for (int i = 0; i < kPairs; ++i)
                sum += m.find(keys[i])->second[0];
            benchmark::DoNotOptimize(sum);
        });
    }
    MeanTimes(state, 1e3, "szhash_ms", ours, "unordered_map_ms", peer);
    state.counters["ratio"] = ours / peer;
}

void BM_SetGet_SettingKeys(benchmark::State& state) { Run(state, Keys("share_option_")); }

// Keys whose bytes spread evenly over the words, as names and paths do.
void BM_SetGet_NameKeys(benchmark::State& state)
{
    std::vector<std::string> keys;
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < kPairs; ++i) {
        std::string k;
        for (int j = 0; j < 12; ++j) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            k += static_cast<char>('a' + x % 26);
        }
        keys.push_back(k);
    }
    Run(state, keys);
}

}  // namespace

BENCHMARK(BM_SetGet_SettingKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetGet_NameKeys)->Unit(benchmark::kMillisecond);
