// Reading and setting one key of a 2,000-line settings file, each against a
// peer timed in the same iterations: a plain getline scan for the read, and
// for the set the same bytes written to a temporary file, fsynced, renamed
// and the folder fsynced, as the set does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_util.h"
#include "kvlib_file.h"

namespace {

constexpr const char* kDir = "/tmp/kvbench";
constexpr const char* kFile = "/tmp/kvbench/settings.conf";
constexpr int kLines = 2000;
// Near the end, so every reader scans nearly the whole file.
const std::string kKey = "setting_key_1990";

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;

// A settings file as the device keeps them: quoted values, some comments.
std::string Settings(const char* value)
{
    std::string s;
    for (int i = 0; i < kLines; ++i) {
        if (i % 50 == 0)
            s += "# section of settings " + std::to_string(i / 50) + "\n";
        else {
            char key[32];
            snprintf(key, sizeof key, "setting_key_%04d", i);
            s += std::string(key) + "=\"" + (key == kKey ? value : "value of " + std::to_string(i)) +
                 "\"\n";
        }
    }
    return s;
}

void WriteSettings(const std::string& content)
{
    mkdir(kDir, 0755);
    FILE* f = fopen(kFile, "w");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

// The peer of the read: getline until the line that begins with key=.
std::string GetlineScan(const char* path, const std::string& key)
{
    std::string value;
    FILE* f = fopen(path, "r");
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, f)) > 0) {
        if (strncmp(line, key.c_str(), key.size()) == 0 && line[key.size()] == '=') {
            std::string v(line + key.size() + 1, static_cast<size_t>(n) - key.size() - 1);
            while (!v.empty() && (v.back() == '\n' || v.back() == '"'))
                v.pop_back();
            value = v.substr(v.size() && v[0] == '"' ? 1 : 0);
            break;
        }
    }
    free(line);
    fclose(f);
    return value;
}

std::string OursGet()
{
    char buf[256];
    return KVLIBCFileGetKeyValue(kFile, kKey.c_str(), buf, sizeof buf, 0) > 0 ? buf : "";
}

void BM_GetKeyValue_vs_GetlineScan(benchmark::State& state)
{
    WriteSettings(Settings("the value"));
    if (OursGet() != "the value" || GetlineScan(kFile, kKey) != "the value") {
        state.SkipWithError("readers disagree on the value");
        return;
    }
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += Seconds([] { benchmark::DoNotOptimize(OursGet()); });
        peer += Seconds([] { benchmark::DoNotOptimize(GetlineScan(kFile, kKey)); });
    }
    MeanTimes(state, 1e6, "kvlib_us", ours, "getline_us", peer);
    state.counters["ratio"] = ours / peer;  // goal: at most 1.5
}

// The least a safe replacement costs: the finished bytes written to a
// temporary file, fsynced and renamed over the old one, and the folder
// fsynced so that the rename lasts.
void WriteFsyncRename(const std::string& bytes)
{
    const std::string tmp = std::string(kFile) + ".peer";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        abort();
    fsync(fd);
    close(fd);
    rename(tmp.c_str(), kFile);
    kivo::bench::FsyncPath(kDir);
}

void BM_SetKeyValue_vs_WriteFsyncRename(benchmark::State& state)
{
    const char* values[2] = {"first value", "second value"};
    const std::string contents[2] = {Settings(values[0]), Settings(values[1])};
    WriteSettings(contents[1]);
    // Both must leave the very same bytes.
    KVLIBCFileSetKeyValue(kFile, kKey.c_str(), values[0], SZ_KVLIBC_FILE_PAIR_FORMAT_QUOTED);
    FILE* f = fopen(kFile, "r");
    std::string got(contents[0].size() + 16, '\0');
    got.resize(fread(got.data(), 1, got.size(), f));
    fclose(f);
    if (got != contents[0]) {
        state.SkipWithError("the set does not write the expected bytes");
        return;
    }
    // The set finds the peer's value and writes its own, the peer writes
    // its bytes back: both change the file in every round.
    WriteFsyncRename(contents[1]);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += Seconds([&] {
            KVLIBCFileSetKeyValue(kFile, kKey.c_str(), values[0], SZ_KVLIBC_FILE_PAIR_FORMAT_QUOTED);
        });
        peer += Seconds([&] { WriteFsyncRename(contents[1]); });
    }
    MeanTimes(state, 1e6, "kvlib_us", ours, "write_fsync_rename_us", peer);
    state.counters["ratio"] = ours / peer;  // goal: at most 1.2
}

}  // namespace

BENCHMARK(BM_GetKeyValue_vs_GetlineScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetKeyValue_vs_WriteFsyncRename)->Unit(benchmark::kMicrosecond);
