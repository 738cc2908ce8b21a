// The FTP option conversion of the share definitions against its peer in
// the same run: `sed -i` making the same edit of the same 5,000-share
// smb.conf, followed by `sync` of the file (the step's rewrite is synced
// before it replaces the file).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "steps/config_steps.h"

namespace {

constexpr const char* kSmb = "/usr/kivo/etc/smb.conf";

template <typename F>
double Seconds(F f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string ReadText(const char* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SmbConf(bool converted)
{
    std::string s = "[global]\n\tworkgroup = WORKGROUP\n\tserver string = nas\n";
    for (int i = 0; i < 5000; ++i) {
        s += "[share" + std::to_string(i) + "]\n\tpath = /volume1/share" + std::to_string(i) +
             "\n\tcomment = share number " + std::to_string(i) + "\n\tbrowseable = yes\n";
        if (i % 3 == 0)
            s += converted ? "\tftp disable list=yes\n\tftp disable modify=yes\n\tftp disable download=yes\n"
                           : "\tftp write only = yes\n";
        else if (i % 3 == 1 && !converted)
            s += "\tftp write only = no\n";
        s += "\twritable = yes\n";
    }
    return s;
}

void Lay(const std::string& text)
{
    std::ofstream(kSmb, std::ios::trunc) << text;
}

void BM_ConvertFTPWriteOnly_vs_SedInPlace(benchmark::State& state)
{
    system("mkdir -p /usr/kivo/etc");
    const std::string before = SmbConf(false), after = SmbConf(true);
    Lay(before);
    if (UpdateConvertFTPWriteOnly() != 0 || ReadText(kSmb) != after) {
        state.SkipWithError("the step does not write the expected smb.conf");
        return;
    }
    const std::string sed = std::string("/bin/sed -i -e '/ftp write only/{/yes/{s/.*/\\tftp disable list=yes\\n"
                                        "\\tftp disable modify=yes\\n\\tftp disable download=yes/;b};d}' ") +
                            kSmb + " && /bin/sync " + kSmb;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Lay(before);
        state.ResumeTiming();
        ours += Seconds([] {
            if (UpdateConvertFTPWriteOnly() != 0)
                abort();
        });
        state.PauseTiming();
        Lay(before);
        state.ResumeTiming();
        peer += Seconds([&] {
            if (system(sed.c_str()) != 0)
                abort();
        });
    }
    if (ReadText(kSmb) != after) {
        state.SkipWithError("sed did not write the same smb.conf");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["step_ms"] = 1e3 * ours / n;
    state.counters["sed_sync_ms"] = 1e3 * peer / n;
    state.counters["time_ratio"] = ours / peer;  // goal: at most 1.2
}
BENCHMARK(BM_ConvertFTPWriteOnly_vs_SedInPlace)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
