// Enumerating a pool metadata area of 1024 records into a string hash,
// against one pread of the whole area and a plain loop over its records
// into an unordered_map: the least any reader of the area does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "bench_util.h"
#include "kivo_pool_meta.h"

namespace {

constexpr int kRecords = 1024;
constexpr const char* kArea = "/dev/vg1/" POOL_META_AREA_NAME;
// The C library's own limit of its fast lists.
constexpr int kFastMax = 64 * sizeof(size_t) / 4;

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;

std::string Field(const std::string& s)
{
    std::string f = s;
    f.resize(POOL_META_FIELD_SIZE, '\0');
    return f;
}

void WriteArea()
{
    ::mkdir("/dev/vg1", 0755);
    std::string a = Field(POOL_META_MAGIC).substr(0, 64);
    const uint32_t version = 1, counts = kRecords;
    for (uint32_t v : {version, counts})
        for (int i = 0; i < 4; ++i)
            a += static_cast<char>(v >> (24 - 8 * i));
    for (int i = 0; i < kRecords; ++i)
        a += Field((i % 2 ? "iscsi_" : "volume_") + std::to_string(i)) +
             Field("iqn.2000-01.com.kivo:target-" + std::to_string(i) + " description of the volume");
    const int fd = ::open(kArea, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, a.data(), a.size()) != static_cast<ssize_t>(a.size()))
        std::abort();
    ::close(fd);
}

void BM_PoolMetaEnum_1024(benchmark::State& state)
{
    WriteArea();
    double ours = 0, peer = 0;
    std::string whole(POOL_META_HEADER_SIZE + static_cast<size_t>(POOL_META_RECORD_SIZE) * kRecords, '\0');
    for (auto _ : state) {
        ours += Seconds([&] {
            PKVLIBSZHASH h = KVLIBCSzHashAlloc(1024);
            if (KIVOSpacePoolMetaEnum("/dev/vg1", &h) != 0 || h->nItems != kRecords)
                state.SkipWithError("the area did not read");
            KVLIBCSzHashFree(h);
        });
        peer += Seconds([&] {
            const int fd = ::open(kArea, O_RDONLY);
            if (::pread(fd, whole.data(), whole.size(), 0) != static_cast<ssize_t>(whole.size()))
                state.SkipWithError("short read");
            ::close(fd);
            std::unordered_map<std::string, std::string> m;
            for (int i = 0; i < kRecords; ++i) {
                const char* rec = whole.data() + POOL_META_HEADER_SIZE + static_cast<size_t>(POOL_META_RECORD_SIZE) * i;
                m.emplace(std::string(rec, strnlen(rec, POOL_META_FIELD_SIZE)),
                          std::string(rec + POOL_META_FIELD_SIZE, strnlen(rec + POOL_META_FIELD_SIZE, POOL_META_FIELD_SIZE)));
            }
            benchmark::DoNotOptimize(m.size());
            m.clear();
            // The map's freed nodes wait in the allocator's fast lists until
            // the next large request merges them, which would be ours: the
            // peer merges its own (mallopt merges them before it sets).
            mallopt(M_MXFAST, kFastMax);
        });
    }
    MeanTimes(state, 1e3, "enum_ms", ours, "pread_loop_ms", peer);
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_PoolMetaEnum_1024)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
