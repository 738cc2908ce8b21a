// Small helpers the benchmarks share.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace kivo::bench {

// Wall-clock seconds f takes.
template <typename F>
double Seconds(F f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Ours and the peer's seconds over the run as their means per iteration,
// times scale (1e3: milliseconds, 1e6: microseconds), in the two counters.
inline void MeanTimes(benchmark::State& state, double scale, const char* oursName, double ours, const char* peerName,
                      double peer)
{
    const double n = static_cast<double>(state.iterations());
    state.counters[oursName] = scale * ours / n;
    state.counters[peerName] = scale * peer / n;
}

// Seconds from a to b.
inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

inline void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// As WriteText, the file's folders made first and the file emptied before.
inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::trunc) << text;
    chmod(path.c_str(), mode);
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// fsync of a file or a folder, as a peer that must sync what ours syncs.
inline bool FsyncPath(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// Mounts ext4 volumes of sizeMB at /volume1 and /volume2 on loop images
// where the root can mount them, else tmpfs of that size. false: neither.
inline bool MountTwoVolumes(int sizeMB)
{
    const std::string size = std::to_string(sizeMB) + "M";
    for (const char* v : {"/volume1", "/volume2"}) {
        const std::string img = std::string("/tmp") + v + ".img";
        const std::string cmd = "mkdir -p " + std::string(v) + " && truncate -s " + size + " " + img +
                                " && mkfs.ext4 -q -F " + img + " >/dev/null 2>&1 && mount -o loop " + img + " " + v +
                                " 2>/dev/null || mount -t tmpfs -o size=" + size + " none " + v;
        if (std::system(cmd.c_str()) != 0)
            return false;
    }
    return true;
}

}  // namespace kivo::bench
