// Benchmarks run inside a fresh device root like the tests, since the library
// they measure uses the device's fixed paths.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/devsim/sandbox.h"

int main(int argc, char** argv)
{
    if (!devsim::InsideDeviceRoot()) {
        devsim::SandboxOptions opt;
        // In the test VM (tests/vm) its disks and device-mapper are ours.
        opt.realStorage = getenv("KIVO_VM") != nullptr;
        if (const char* b = getenv("KIVO_BUILD_DIR"))
            opt.bindBuild = b;
        if (std::string e = devsim::EnterFreshDeviceRoot("benchroot", opt); !e.empty()) {
            std::fprintf(stderr, "cannot enter a device root: %s\n", e.c_str());
            return 2;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
