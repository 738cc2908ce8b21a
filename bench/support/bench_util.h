// Small helpers the benchmarks share.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace kivo::bench {

// Wall-clock seconds f takes.
template <typename F>
double Seconds(F f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

}  // namespace kivo::bench
