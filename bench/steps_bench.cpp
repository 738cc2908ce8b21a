// Steps against their peers in the same run. The FTP option conversion of
// the share definitions: `sed -i` making the same edit of the same 5,000-share
// smb.conf, followed by `sync` of the file (the step's rewrite is synced
// before it replaces the file).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "bench_util.h"
#include "steps/accounts/account_steps.h"
#include "steps/config_steps.h"

namespace {

constexpr const char* kSmb = "/usr/kivo/etc/smb.conf";

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;
using kivo::bench::ReadText;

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

void Lay(const char* path, const std::string& text)
{
    std::ofstream(path, std::ios::trunc) << text;
}

// Runs ours and the peer alternately over a freshly laid `before` each time;
// the seconds each took in all, summed into ours and peer.
template <typename Ours, typename Peer>
void Alternate(benchmark::State& state, const char* path, const std::string& before, Ours runOurs, Peer runPeer,
               double& ours, double& peer)
{
    for (auto _ : state) {
        state.PauseTiming();
        Lay(path, before);
        state.ResumeTiming();
        ours += Seconds(runOurs);
        state.PauseTiming();
        Lay(path, before);
        state.ResumeTiming();
        peer += Seconds(runPeer);
    }
}

void BM_ConvertFTPWriteOnly_vs_SedInPlace(benchmark::State& state)
{
    system("mkdir -p /usr/kivo/etc");
    const std::string before = SmbConf(false), after = SmbConf(true);
    Lay(kSmb, before);
    if (UpdateConvertFTPWriteOnly() != 0 || ReadText(kSmb) != after) {
        state.SkipWithError("the step does not write the expected smb.conf");
        return;
    }
    const std::string sed = std::string("/bin/sed -i -e '/ftp write only/{/yes/{s/.*/\\tftp disable list=yes\\n"
                                        "\\tftp disable modify=yes\\n\\tftp disable download=yes/;b};d}' ") +
                            kSmb + " && /bin/sync " + kSmb;
    double ours = 0, peer = 0;
    Alternate(
        state, kSmb, before,
        [] {
            if (UpdateConvertFTPWriteOnly() != 0)
                abort();
        },
        [&] {
            if (system(sed.c_str()) != 0)
                abort();
        },
        ours, peer);
    if (ReadText(kSmb) != after) {
        state.SkipWithError("sed did not write the same smb.conf");
        return;
    }
    MeanTimes(state, 1e3, "step_ms", ours, "sed_sync_ms", peer);
    state.counters["time_ratio"] = ours / peer;  // goal: at most 1.2
}
BENCHMARK(BM_ConvertFTPWriteOnly_vs_SedInPlace)->Unit(benchmark::kMillisecond)->Iterations(40);

// The password-file rewrite on a 20,000-entry "/etc/passwd" against `awk -F:`
// (Debian's mawk) writing the same file into a temporary one, then `sync` of
// it and `mv` over the password file (the rewrite syncs before its rename).
constexpr const char* kPasswd = "/etc/passwd";

std::string Passwd(bool rewritten)
{
    std::string s = "root:x:0:0:root:/root:/bin/sh\nguest:x:1025:100:Guest:/nonexist:/bin/false\n";
    for (int i = 0; i < 20000; ++i) {
        const std::string name = "user" + std::to_string(i);
        s += name + ":x:" + std::to_string(1026 + i) + ":100:User " + std::to_string(i) + ":" +
             (rewritten ? "/var/services/homes/" : "/home/") + name + ":/bin/sh\n";
    }
    return s;
}

void BM_PasswdRewrite_vs_AwkSyncMv(benchmark::State& state)
{
    std::ofstream("/etc/nsswitch.conf", std::ios::trunc) << "passwd: files\ngroup: files\nshadow: files\n";
    const std::string before = Passwd(false), after = Passwd(true);
    Lay(kPasswd, before);
    if (UPDTpasswdRewrite() != 0 || ReadText(kPasswd) != after) {
        state.SkipWithError("the rewrite does not write the expected passwd");
        return;
    }
    // The same rule: homes of uid 1024 and above 1025 move, names with a
    // backslash or "@" go.
    const std::string awk = std::string("/usr/bin/mawk -F: 'BEGIN{OFS=\":\"} $1 ~ /[\\\\@]/ || $1 == \"\" {next} "
                                        "($3 == 1024 || $3 > 1025) {$6 = \"/var/services/homes/\" $1} {print}' ") +
                            kPasswd + " > /etc/passwd.awk && /bin/sync /etc/passwd.awk && /bin/mv /etc/passwd.awk " +
                            kPasswd;
    double ours = 0, peer = 0;
    Alternate(
        state, kPasswd, before,
        [] {
            if (UPDTpasswdRewrite() != 0)
                abort();
        },
        [&] {
            if (system(awk.c_str()) != 0)
                abort();
        },
        ours, peer);
    if (ReadText(kPasswd) != after) {
        state.SkipWithError("awk did not write the same passwd");
        return;
    }
    MeanTimes(state, 1e3, "rewrite_ms", ours, "awk_sync_mv_ms", peer);
    state.counters["time_ratio"] = ours / peer;  // goal: at most 1.2
}
BENCHMARK(BM_PasswdRewrite_vs_AwkSyncMv)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
