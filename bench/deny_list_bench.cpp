// The deny-list conversion of a list of 1,000,000 old records against a plain
// C loop doing the least the conversion needs: read the list, inet_ntop each
// address into its record, one write, fsync, rename. Both start from the same
// bytes in the same run; the goal is at most 1.2 times the loop's time.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "steps/autoblock/deny_list.h"

namespace {

constexpr size_t kRecords = 1000000;
const char* const kList = "/etc/kivoIPs.deny";
const char* const kPeerList = "/etc/peer.deny";

std::string OldList()
{
    std::string bytes(kRecords * 8, '\0');
    for (size_t i = 0; i < kRecords; ++i) {
        const uint32_t when = 1600000000u + static_cast<uint32_t>(i);
        const uint32_t addr = htonl(0x0A000000u + static_cast<uint32_t>(i));
        std::memcpy(&bytes[i * 8], &when, 4);
        std::memcpy(&bytes[i * 8 + 4], &addr, 4);
    }
    return bytes;
}

bool Put(const char* path, const std::string& bytes)
{
    FILE* f = std::fopen(path, "w");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The peer: what any conversion must do, and nothing else.
bool PlainLoop(const char* path)
{
    const int in = open(path, O_RDONLY);
    if (in < 0)
        return false;
    std::vector<char> old(kRecords * 8);
    const bool read_ok = read(in, old.data(), old.size()) == static_cast<ssize_t>(old.size());
    close(in);
    if (!read_ok)
        return false;
    std::vector<char> out(kRecords * 44, '\0');
    for (size_t i = 0; i < kRecords; ++i) {
        std::memcpy(&out[i * 44], &old[i * 8], 4);
        inet_ntop(AF_INET, &old[i * 8 + 4], &out[i * 44 + 4], 40);
    }
    const std::string tmp = std::string(path) + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) && fsync(fd) == 0;
    close(fd);
    return ok && rename(tmp.c_str(), path) == 0;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DenyListConvertVsPlainLoop(benchmark::State& state)
{
    const std::string old = OldList();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        if (!Put(kList, old) || !Put(kPeerList, old)) {
            state.SkipWithError("cannot write the lists");
            return;
        }
        auto start = std::chrono::steady_clock::now();
        UPDTConvertDenyFileIPv6(kList);
        const double o = Seconds(start);
        start = std::chrono::steady_clock::now();
        if (!PlainLoop(kPeerList)) {
            state.SkipWithError("the plain loop failed");
            return;
        }
        const double p = Seconds(start);
        ours += o;
        peer += p;
        state.SetIterationTime(o);
    }
    // Both must have written the very same list.
    const std::string converted = kivo::bench::ReadText(kList);
    if (converted != kivo::bench::ReadText(kPeerList) || converted.size() != kRecords * 44)
        state.SkipWithError("the conversion and the loop disagree on the list");
    const double n = static_cast<double>(state.iterations());
    state.counters["convert_ms"] = ours / n * 1e3;
    state.counters["plain_loop_ms"] = peer / n * 1e3;
    state.counters["ratio_vs_loop"] = ours / peer;
}
BENCHMARK(BM_DenyListConvertVsPlainLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
