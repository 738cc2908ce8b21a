// 10,000 events into a 64 KiB ring, each against a peer timed in the same
// iterations: a plain loop doing the least a durable, locked append costs
// (open, flock, pwrite of the record, fsync, pwrite of the tail, fsync,
// close).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_util.h"
#include "kivo_log.h"

namespace {

constexpr const char* kPeerFile = "/var/log/peer.log";
constexpr int kEvents = 10000;
constexpr int kRing = 65536;

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;

void WriteText(const char* path, const std::string& text)
{
    FILE* f = fopen(path, "w");
    if (!f)
        abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// The peer's record: what ours holds for the same event, 24 bytes of fields
// and the texts.
std::string PeerRecord(int i)
{
    std::string texts = std::string(program_invocation_short_name) + "admin" + "share" +
                        std::to_string(i) + "10.0.0.2";
    std::string r(24, '\0');
    const uint16_t len = static_cast<uint16_t>(24 + texts.size());
    std::memcpy(r.data(), &len, 2);
    return r + texts;
}

void PeerAppend(int i, int32_t& tail)
{
    const std::string rec = PeerRecord(i);
    if (tail + static_cast<int32_t>(rec.size()) > kRing - 2)
        tail = 16;
    const int fd = open(kPeerFile, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX) != 0)
        abort();
    const int32_t next = tail + static_cast<int32_t>(rec.size());
    if (pwrite(fd, rec.data(), rec.size(), tail) != static_cast<ssize_t>(rec.size()) || fsync(fd) != 0 ||
        pwrite(fd, &next, 4, 12) != 4 || fsync(fd) != 0)
        abort();
    tail = next;
    flock(fd, LOCK_UN);
    close(fd);
}

void BM_LogSet1_vs_LockedAppend(benchmark::State& state)
{
    mkdir("/var/log", 0755);
    unlink("/var/log/kivosys.log");
    unlink(kPeerFile);
    WriteText("/etc/kivolog.conf", "syslogfilesize_MAX=\"65536\"\n");
    unlink("/etc/kivosyslog.conf");
    // The user as the device's programs name it; no account lookup.
    setenv("USERNAME", "admin", 1);
    double ours = 0, peer = 0;
    int i = 0;
    int32_t tail = 16;
    for (auto _ : state) {
        const std::string share = "share" + std::to_string(i);
        ours += Seconds([&] {
            if (KIVOLogSet1(KIVO_LOG_CLASS_SYSTEM, 1, 0x11100001, share.c_str(), "10.0.0.2", nullptr,
                            nullptr) != 0)
                abort();
        });
        peer += Seconds([&] { PeerAppend(i, tail); });
        ++i;
    }
    MeanTimes(state, 1e6, "kivolog_us", ours, "locked_append_us", peer);
    state.counters["rate_ratio"] = peer / ours;  // events per second, ours over the peer's; goal: at least 0.8
}

}  // namespace

BENCHMARK(BM_LogSet1_vs_LockedAppend)->Iterations(kEvents)->Unit(benchmark::kMicrosecond);
