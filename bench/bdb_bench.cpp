// Every account-cache read and write goes through the B-tree layer, which
// scrambles each value and copies it into the caller's buffer. Its cost is
// measured beside the same puts and gets on raw dbopen, in the same run.
#include <benchmark/benchmark.h>
#include <db_185.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "kvlib_bdb.h"

namespace {

constexpr int kRecords = 100000;
constexpr size_t kValueSize = 96;  // about one cached user record

std::vector<std::string> Keys()
{
    std::vector<std::string> k;
    k.reserve(kRecords);
    char b[32];
    for (int i = 0; i < kRecords; ++i) {
        std::snprintf(b, sizeof b, "user%06d", (i * 7919) % kRecords);  // not in key order
        k.emplace_back(b);
    }
    return k;
}

std::string Value(int i)
{
    std::string v(kValueSize, 'a');
    std::snprintf(v.data(), v.size(), "uid=%d:gid=100:home=/volume1/homes/user%d", i, i);
    return v;
}

using kivo::bench::Seconds;

// Puts then gets every record through the layer; false when any call fails.
bool RunLayer(const char* path, const std::vector<std::string>& keys, const std::string& value)
{
    unlink(path);
    PKVLIBBDB db = KVLIBCBdbOpen(path, O_RDWR | O_CREAT, 0);
    if (!db)
        return false;
    bool ok = true;
    for (const auto& k : keys)
        ok &= KVLIBCBdbSet(db, k.data(), k.size(), value.data(), value.size()) == 0;
    void* p = nullptr;
    size_t cb = 0;
    for (const auto& k : keys) {
        ok &= KVLIBCBdbGet(db, k.data(), k.size(), &p, &cb) == 0 && cb == value.size();
        benchmark::DoNotOptimize(p);
    }
    KVLIBCBdbFree(p);
    ok &= KVLIBCBdbClose(db) == 0;
    return ok;
}

// The same on the library itself: values stored as they are, read in place.
bool RunRaw(const char* path, const std::vector<std::string>& keys, const std::string& value)
{
    unlink(path);
    DB* db = dbopen(path, O_RDWR | O_CREAT, 0600, DB_BTREE, nullptr);
    if (!db)
        return false;
    bool ok = true;
    DBT v{const_cast<char*>(value.data()), value.size()};
    for (const auto& k : keys) {
        DBT kk{const_cast<char*>(k.data()), k.size()};
        ok &= db->put(db, &kk, &v, 0) == 0;
    }
    for (const auto& k : keys) {
        DBT kk{const_cast<char*>(k.data()), k.size()}, out{};
        ok &= db->get(db, &kk, &out, 0) == 0 && out.size == value.size();
        benchmark::DoNotOptimize(out.data);
    }
    ok &= db->close(db) == 0;
    return ok;
}

void BM_BdbPutGetVsRawDbopen(benchmark::State& state)
{
    const auto keys = Keys();
    const std::string value = Value(42);
    const char* path = "/tmp/bench-bdb.db";
    double layer = 0, raw = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const bool a = RunLayer(path, keys, value);
        auto t1 = std::chrono::steady_clock::now();
        const bool b = RunRaw(path, keys, value);
        auto t2 = std::chrono::steady_clock::now();
        if (!a || !b) {
            state.SkipWithError("a put, get or close failed");
            return;
        }
        layer += Seconds(t0, t1);
        raw += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    unlink(path);
    const double n = static_cast<double>(state.iterations());
    state.counters["layer_ms"] = layer / n * 1e3;
    state.counters["raw_dbopen_ms"] = raw / n * 1e3;
    state.counters["ratio_vs_raw"] = layer / raw;
}
BENCHMARK(BM_BdbPutGetVsRawDbopen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
