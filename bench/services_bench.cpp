// The crontab edit and the service control, each against a peer timed in
// the same iterations: `sed -i` replacing the same line of a 2,000-line
// crontab (then the crontab and its folder fsynced, as the set does), and one sh running the very start scripts the service control
// runs for a restart of every row, in the same order.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench_util.h"
#include "kivo_schedule.h"
#include "kivo_service.h"

namespace {

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;
using kivo::bench::FsyncPath;
using kivo::bench::ReadText;
using kivo::bench::WriteText;

constexpr int kLines = 2000;

std::string Crontab(int minute)
{
    std::string s = "SHELL=/bin/sh\n";
    for (int i = 0; i < kLines; ++i) {
        if (i == kLines / 2)
            s += std::to_string(minute) + "\t3\t*\t*\t*\troot\t/usr/bin/target-job\n";
        else
            s += std::to_string(i % 60) + "\t" + std::to_string(i % 24) + "\t*\t*\t*\troot\t/usr/bin/job" +
                 std::to_string(i) + "\n";
    }
    return s;
}

void BM_ScheduleSet_vs_SedInPlace(benchmark::State& state)
{
    remove(SZF_CROND_PID);
    mkdir("/etc", 0755);
    WriteText(SZF_CRONTAB, Crontab(0));
    KIVOSCHEDULE s = {};
    s.wdayMask = 127;
    s.startHour = s.endHour = 3;
    snprintf(s.szCommand, sizeof s.szCommand, "/usr/bin/target-job");
    s.minute = 7;
    if (KIVOScheduleSet(&s, 0) != 0 || ReadText(SZF_CRONTAB) != Crontab(7)) {
        state.SkipWithError("the schedule set does not write the expected table");
        return;
    }
    double ours = 0, peer = 0;
    int minute = 0;
    for (auto _ : state) {
        s.minute = minute = (minute + 1) % 60;
        ours += Seconds([&] { KIVOScheduleSet(&s, 0); });
        const std::string cmd = "/bin/sed -i 's|^[0-9]*\\t3\\t\\*\\t\\*\\t\\*\\troot\\t/usr/bin/target-job$|" +
                                std::to_string((minute + 30) % 60) +
                                "\\t3\\t*\\t*\\t*\\troot\\t/usr/bin/target-job|' " SZF_CRONTAB;
        // sed -i renames a file it never syncs: the peer syncs it and its
        // folder as the set does.
        peer += Seconds([&] {
            if (system(cmd.c_str()) != 0 || !FsyncPath(SZF_CRONTAB) || !FsyncPath("/etc"))
                abort();
        });
    }
    if (ReadText(SZF_CRONTAB) != Crontab((minute + 30) % 60)) {
        state.SkipWithError("sed did not write the same table");
        return;
    }
    MeanTimes(state, 1e6, "schedule_set_us", ours, "sed_i_us", peer);
    state.counters["speedup"] = peer / ours;  // goal: at least 1
}

// Every row but FTP, whose restart waits a second by design.
constexpr KIVOSERVICEMASK kEveryRow = 0xFFFFFFFFu & ~KIVO_SERVICE_FTP;

void BM_NetServiceRestart_vs_Sh(benchmark::State& state)
{
    const char* fake = "#!/bin/sh\necho \"${0##*/} $*\" >> /tmp/bench.record\nexit 0\n";
    const char* scripts[] = {
        "S81atalk.sh",      "S80samba.sh",        "S99sftpd.sh",       "S86kivodms.sh",
        "S66kivoindexd.sh", "S20pgsql.sh",        "S21mysql.sh",       "S23kivologd.sh",
        "S82surveillance.sh", "S97apache-sys.sh", "S97apache-user.sh", "S97apache-webdav.sh",
        "S55cupsd.sh",      "S56gcpd.sh",         "S04crond.sh",       "S77kivomkthumbd.sh",
        "S88kivomkflvd.sh", "S83nfsd.sh",         "S99avahi.sh",       "S13kivorelayd.sh",
        "S78iscsitrg.sh",   "S11nslcd.sh",        "S10slapd.sh"};
    system("mkdir -p /usr/kivo/etc/rc.d /tmp/lock");
    for (const char* s : scripts)
        WriteText(std::string(SZD_RC) + s, fake, 0755);
    remove("/tmp/bench.record");
    if (KVLIBNetService(kEveryRow, KIVO_SERVICE_RESTART, nullptr) <= 0) {
        state.SkipWithError("the service control failed");
        return;
    }
    // The peer runs what the service control ran, in its order.
    std::string peerScript = "#!/bin/sh\n";
    std::ifstream record("/tmp/bench.record");
    int runs = 0;
    for (std::string line; std::getline(record, line); ++runs)
        peerScript += std::string(SZD_RC) + line + "\n";
    WriteText("/tmp/bench.peer.sh", peerScript, 0755);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += Seconds([] { KVLIBNetService(kEveryRow, KIVO_SERVICE_RESTART, nullptr); });
        peer += Seconds([] {
            if (system("/bin/sh /tmp/bench.peer.sh") != 0)
                abort();
        });
    }
    remove("/tmp/bench.record");
    const double n = static_cast<double>(state.iterations());
    state.counters["scripts"] = runs;
    state.counters["net_service_ms"] = 1e3 * ours / n;
    state.counters["sh_ms"] = 1e3 * peer / n;
    state.counters["ratio"] = ours / peer;  // goal: at most 1.1
}

}  // namespace

BENCHMARK(BM_ScheduleSet_vs_SedInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetServiceRestart_vs_Sh)->Unit(benchmark::kMillisecond)->Iterations(20);
