// Benchmarks run inside a fresh device root like the tests, since the library
// they measure uses the device's fixed paths.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/devsim/sandbox.h"

namespace {

// Hands every report to the usual display and keeps the rows whose checks
// failed: a row whose peer did other work must fail the run, not pass it.
class FailureKeeper : public benchmark::BenchmarkReporter {
public:
    explicit FailureKeeper(benchmark::BenchmarkReporter* display) : display_(display) {}

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& r : reports)
            if (r.error_occurred)
                failed_.push_back(r.benchmark_name() + ": " + r.error_message);
        display_->ReportRuns(reports);
    }

    void Finalize() override { display_->Finalize(); }

    const std::vector<std::string>& failed() const { return failed_; }

private:
    benchmark::BenchmarkReporter* display_;
    std::vector<std::string> failed_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (!devsim::InsideDeviceRoot()) {
        devsim::SandboxOptions opt;
        // In the test VM (tests/vm) its disks and device-mapper are ours.
        opt.realStorage = getenv("KIVO_VM") != nullptr;
        if (const char* b = getenv("KIVO_BUILD_DIR"))
            opt.bindBuild = b;
        // Another build's folder, for a row that times its programs beside ours.
        if (const char* w = getenv("KIVO_BENCH_WORK"))
            opt.bindWork = w;
        if (std::string e = devsim::EnterFreshDeviceRoot("benchroot", opt); !e.empty()) {
            std::fprintf(stderr, "cannot enter a device root: %s\n", e.c_str());
            return 2;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    FailureKeeper keeper(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&keeper);
    benchmark::Shutdown();
    std::fflush(stdout);
    for (const std::string& f : keeper.failed())
        std::fprintf(stderr, "FAILED %s\n", f.c_str());
    return keeper.failed().empty() ? 0 : 1;
}
