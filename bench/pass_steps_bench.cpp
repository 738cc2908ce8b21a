// The remote mounts' password conversion of a 1,000-section mount.conf
// against one pass by hand in the same run: read the file, convert each
// password with the same scrambler and cipher calls, write the new file,
// fsync it and rename it over the old one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

#include "bench_util.h"
#include "kvlib_crypt.h"
#include "steps/config_steps.h"

namespace {

constexpr const char* kMount = "/usr/kivo/etc/mount.conf";

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;
using kivo::bench::ReadText;

std::string Scramble(const std::string& s)
{
    std::string out(s.size() + 1, '\0');
    int cb = static_cast<int>(out.size());
    KIVOBufCrypt(s.data(), static_cast<int>(s.size()), out.data(), &cb);
    out.resize(s.size());
    return out;
}

// A password whose raw form a line can carry. Each try is a fresh random
// text: the scrambler works byte by byte, so a fixed prefix whose bytes
// scramble to a line break would never pass.
std::string Password(int i)
{
    std::mt19937 rng(static_cast<unsigned>(i) + 1);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (;;) {
        std::string p(12, ' ');
        for (char& c : p)
            c = alphabet[rng() % alphabet.size()];
        const std::string raw = Scramble(p);
        if (raw.find_first_of(std::string("\n\r\0\"= \t#;[", 11)) == std::string::npos)
            return p;
    }
}

std::string MountConf(bool converted)
{
    std::string s;
    for (int i = 0; i < 1000; ++i) {
        const std::string pass = Password(i % 50);
        std::string value;
        if (converted) {
            char buf[256] = {};
            KVLIBCryptSzEncrypt(pass.c_str(), buf, sizeof buf);
            value = buf;
        } else {
            value = Scramble(pass);
        }
        s += "[//server" + std::to_string(i) + "/share]\nuser=user" + std::to_string(i) + "\npassword=" + value +
             "\nmountpoint=/volume1/remote" + std::to_string(i) + "\n";
    }
    return s;
}

void Lay(const std::string& text)
{
    std::ofstream(kMount, std::ios::trunc | std::ios::binary) << text;
}

// The peer: one pass with no checks beyond what the conversion needs.
void ByHand()
{
    const std::string in = ReadText(kMount);
    std::string out;
    out.reserve(in.size() * 2);
    for (size_t pos = 0; pos < in.size();) {
        const size_t nl = in.find('\n', pos);
        const std::string line = in.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.rfind("password=", 0) == 0) {
            const std::string plain = Scramble(line.substr(9));
            char buf[256] = {};
            KVLIBCryptSzEncrypt(plain.c_str(), buf, sizeof buf);
            out += "password=" + std::string(buf) + "\n";
        } else {
            out += line + "\n";
        }
    }
    const std::string tmp = std::string(kMount) + ".hand";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) || fsync(fd) != 0 ||
        close(fd) != 0 || rename(tmp.c_str(), kMount) != 0)
        abort();
}

void BM_FileSecKeys_vs_OnePassByHand(benchmark::State& state)
{
    system("mkdir -p /usr/kivo/etc /usr/kivo/etc/private");
    const std::string before = MountConf(false), after = MountConf(true);
    Lay(before);
    if (UpdateFileSecKeys() != 0 || ReadText(kMount) != after) {
        state.SkipWithError("the step does not write the expected mount.conf");
        return;
    }
    Lay(before);
    ByHand();
    if (ReadText(kMount) != after) {
        state.SkipWithError("the pass by hand does not write the same mount.conf");
        return;
    }
    double ours = 0, peer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Lay(before);
        state.ResumeTiming();
        ours += Seconds([] {
            if (UpdateFileSecKeys() != 0)
                abort();
        });
        state.PauseTiming();
        Lay(before);
        state.ResumeTiming();
        peer += Seconds(ByHand);
    }
    MeanTimes(state, 1e3, "step_ms", ours, "by_hand_ms", peer);
    state.counters["time_ratio"] = ours / peer;  // goal: at most 2
}
BENCHMARK(BM_FileSecKeys_vs_OnePassByHand)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
