// Base64 carries scrambled passwords and secrets into files and command lines;
// its encoder and decoder are measured on 64 MiB beside OpenSSL's block
// functions, in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bench_util.h"
#include "kvlib_base64.h"

namespace {

// 2^26 bytes is a multiple of 8 but leaves a remainder of 1 when divided by 3, so the encoded text
// ends in a padded group: 22,369,622 groups, or 89,478,488 characters.
constexpr size_t kBytes = 64u << 20;

// Built on the first call and then shared by both benchmarks, which call it before their loops so
// that filling it is not timed. The fixed seed gives the same bytes in every run.
const std::vector<unsigned char>& Input()
{
    static const std::vector<unsigned char> in = [] {
        std::vector<unsigned char> v(kBytes);
        std::mt19937_64 rng(1);
        for (size_t i = 0; i < v.size(); i += 8) {
            const uint64_t r = rng();
            std::memcpy(v.data() + i, &r, 8);
        }
        return v;
    }();
    return in;
}

using kivo::bench::Seconds;

// Mean times of ours and of the peer over the run, and their ratio.
void Report(benchmark::State& state, double ours, double peer)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["openssl_ms"] = peer / n * 1e3;
    // A ratio of the two totals, so below 1 means ours took less time than OpenSSL.
    state.counters["ratio_vs_openssl"] = ours / peer;
    // Counts the raw bytes, not the Base64 text, so the encode and decode rates can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void BM_Base64EncodeVsOpenSSL(benchmark::State& state)
{
    const auto& in = Input();
    // 4 * kBytes / 3 rounds down to 89,478,485; the 8 spare bytes cover the last padded group and
    // the terminating NUL, 89,478,489 in all.
    std::vector<char> ours(4 * kBytes / 3 + 8), theirs(4 * kBytes / 3 + 8);
    double a = 0, b = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const int r = KIVOEncodingBase64Encode(in.data(), kBytes, ours.data(), ours.size(), 0);
        auto t1 = std::chrono::steady_clock::now();
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(theirs.data()), in.data(), kBytes);
        auto t2 = std::chrono::steady_clock::now();
        // n leaves out the NUL, so just the text is compared. EVP_EncodeBlock writes no line
        // breaks, so ours must not either.
        if (r != 1 || n <= 0 || std::memcmp(ours.data(), theirs.data(), static_cast<size_t>(n)) != 0) {
            state.SkipWithError("the encoders disagree");
            return;
        }
        a += Seconds(t0, t1);
        b += Seconds(t1, t2);
        // Only our call counts as iteration time; the peer and the comparison stay out of it.
        state.SetIterationTime(Seconds(t0, t1));
    }
    Report(state, a, b);
}
BENCHMARK(BM_Base64EncodeVsOpenSSL)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Base64DecodeVsOpenSSL(benchmark::State& state)
{
    const auto& in = Input();
    std::vector<char> text(4 * kBytes / 3 + 8);
    if (!KIVOEncodingBase64Encode(in.data(), kBytes, text.data(), text.size(), 0)) {
        state.SkipWithError("encoding failed");
        return;
    }
    const size_t cbText = std::strlen(text.data());
    // EVP_DecodeBlock turns padding into zero bytes and counts them: it writes 67,108,866 bytes
    // here, two more than kBytes. Hence the spare room, and the check below for n < cb rather than
    // for equality.
    std::vector<unsigned char> ours(kBytes + 8), theirs(kBytes + 8);
    double a = 0, b = 0;
    for (auto _ : state) {
        // Holds the buffer's size going in and is checked as the decoded size afterwards, so it
        // must be set again in each iteration.
        int cb = static_cast<int>(ours.size());
        auto t0 = std::chrono::steady_clock::now();
        const int r = KIVOEncodingBase64Decode(text.data(), static_cast<unsigned>(cbText), ours.data(), &cb);
        auto t1 = std::chrono::steady_clock::now();
        const int n = EVP_DecodeBlock(theirs.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(cbText));
        auto t2 = std::chrono::steady_clock::now();
        if (r != 1 || static_cast<size_t>(cb) != kBytes || n < cb || std::memcmp(ours.data(), in.data(), kBytes) != 0) {
            state.SkipWithError("decoding failed");
            return;
        }
        a += Seconds(t0, t1);
        b += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    Report(state, a, b);
}
BENCHMARK(BM_Base64DecodeVsOpenSSL)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
