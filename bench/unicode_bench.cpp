// Upper-casing and collation of 100,000 short UTF-8 names against the same
// work done by calling ICU directly, both timed in every iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <vector>

#include "bench_util.h"
#include "kvlib_unicode.h"

namespace {

constexpr int kNames = 100000;

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;

std::vector<std::string> Names()
{
    const char* parts[] = {"admin", "J\xc3\xbcrgen", "stra\xc3\x9f" "e", "Caf\xc3\xa9", "\xe5\xb1\xb1\xe7\x94\xb0",
                           "\xd0\x9e\xd0\xbb\xd1\x8f", "guest", "backup", "\xc3\x85sa", "media"};
    std::vector<std::string> v;
    for (int i = 0; i < kNames; ++i)
        v.push_back(std::string(parts[i % 10]) + std::to_string(i % 977));
    return v;
}

// The peer: the same conversions and calls, straight into ICU with stack buffers.
int IcuUpper16(const char* s, UChar* out, int cap)
{
    UChar u[256];
    UErrorCode e = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(u, 256, &n, s, -1, &e);
    return u_strToUpper(out, cap, u, n, "", &e);
}

void BM_UpperAndCollate(benchmark::State& state)
{
    const std::vector<std::string> names = Names();
    UErrorCode e = U_ZERO_ERROR;
    UCollator* coll = ucol_open("", &e);
    KVLIBCUnicodeOpenCollator();  // both sides start with an open collator
    auto oursPass = [&] {
        char out[256];
        long sum = 0;
        for (int i = 0; i < kNames; ++i) {
            sum += KVLIBCUnicodeUTF8StrUpper(names[i].c_str(), out, sizeof out);
            sum += KVLIBCUnicodeUTF8StrCaseCmp(names[i].c_str(), names[(i + 1) % kNames].c_str());
        }
        benchmark::DoNotOptimize(sum);
    };
    auto peerPass = [&] {
        long sum = 0;
        for (int i = 0; i < kNames; ++i) {
            UChar up[512], a[512], b[512];
            char out[256];
            UErrorCode err = U_ZERO_ERROR;
            int32_t n = IcuUpper16(names[i].c_str(), up, 512), len = 0;
            u_strToUTF8(out, sizeof out, &len, up, n, &err);
            sum += len;
            int na = IcuUpper16(names[i].c_str(), a, 512);
            int nb = IcuUpper16(names[(i + 1) % kNames].c_str(), b, 512);
            sum += ucol_strcoll(coll, a, na, b, nb);
        }
        benchmark::DoNotOptimize(sum);
    };
    double ours = 0, peer = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        // Each goes first in every other round: neither finds the names
        // warm from the other more often.
        if (oursFirst) {
            ours += Seconds(oursPass);
            peer += Seconds(peerPass);
        } else {
            peer += Seconds(peerPass);
            ours += Seconds(oursPass);
        }
        oursFirst = !oursFirst;
    }
    ucol_close(coll);
    MeanTimes(state, 1e3, "kvlib_ms", ours, "icu_ms", peer);
    state.counters["ratio"] = ours / peer;
}

}  // namespace

BENCHMARK(BM_UpperAndCollate)->Unit(benchmark::kMillisecond);
