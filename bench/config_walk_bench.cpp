// The configuration walk runs at every start-up point of every boot: the cost
// it adds to a boot is one whole "updater -c" process beside /bin/true. And
// the whole walk of a device of many users and shares, whose steps look every
// user up, beside an earlier build's updater on the same files when one is
// shown at /.devsim/work (KIVO_BENCH_WORK: that build's folder).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const kUpdater = "/.devsim/build/updater";
const char* const kVersion = "/tmp/bench-config/VERSION";

void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Runs argv to its end with its output discarded; the wall time in seconds,
// or a negative value when it did not exit with status 0 (or failedOk, for a
// walk whose steps failed on the bench's bare device but walked every row).
// *pCpu, when given, gets the CPU seconds of the process and its children.
double TimeProcess(std::vector<const char*> argv, int failedOk = 0, double* pCpu = nullptr)
{
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv.data()), environ);
    int status = 0;
    struct rusage ru {};
    if (rc == 0)
        wait4(pid, &status, 0, &ru);
    auto end = std::chrono::steady_clock::now();
    if (pCpu)
        *pCpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0 || !WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != failedOk))
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

// Previous build 1 and "-c all": every row of both tables is admitted. Peers
// in the same run: /bin/true (a process that does nothing) and "updater -h"
// (the same program's start-up records without a walk), so that the walk's
// own share shows beside what the whole process adds to a boot.
void BM_ConfigWalkVsTrue(benchmark::State& state)
{
    WriteText(kVersion, "buildnumber=\"1\"\n");
    if (access("/etc.defaults/kivoinfo.conf", F_OK) != 0)
        WriteText("/etc.defaults/kivoinfo.conf", "unique=\"kivo_ppc_ds\"\n");
    if (access(kUpdater, X_OK) != 0) {
        state.SkipWithError("no updater in the build tree (set KIVO_BUILD_DIR)");
        return;
    }
    double walk = 0, peer = 0, start = 0;
    for (auto _ : state) {
        double w = TimeProcess({kUpdater, "-c", "all", "-p", kVersion}, 255);
        double t = TimeProcess({"/bin/true"});
        double h = TimeProcess({kUpdater, "-h"});
        if (w < 0 || t < 0 || h < 0) {
            state.SkipWithError("updater -c, updater -h or /bin/true failed");
            return;
        }
        walk += w;
        peer += t;
        start += h;
        state.SetIterationTime(w);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["walk_ms"] = walk / n * 1e3;
    state.counters["true_ms"] = peer / n * 1e3;
    state.counters["added_ms"] = (walk - peer) / n * 1e3;
    state.counters["ratio_vs_true"] = walk / peer;
    state.counters["walk_only_ms"] = (walk - start) / n * 1e3;
}
BENCHMARK(BM_ConfigWalkVsTrue)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

const char* const kBeforeUpdater = "/.devsim/work/updater";
const char* const kManyFixture = "/root/walk-many.tar";
// What the walk may change, kept whole so that every run starts alike.
const char* const kManyTrees = "etc etc.defaults var volume1 usr/kivo tmp";

// n local users (admin, guest and user0... from uid 1026) with their five
// account files, every hundredth still holding the file manager's old id and,
// with oldMail, every tenth an address in the old builds' mail file; n shares
// whose lists name them; no caches, as after a boot.
void LayManyUsersAndShares(int n, bool oldMail)
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\nadmin:x:1024:100::/var/services/homes/admin:/bin/sh\n"
                         "guest:x:1025:100::/nonexist:/bin/sh\n";
    std::string shadow = "root:*:19000:0:99999:7:::\nadmin:*:19000:0:99999:7:::\nguest:*:19000:0:99999:7:::\n";
    std::string misc = "#$_@UID__INDEX@_$" + std::to_string(1026 + n) + "$\n";
    std::string smb = "admin:1024:" + std::string(32, 'A') + ":" + std::string(32, 'B') + ":[U          ]:LCT-5F000000:\n";
    std::string priv = "ADMIN:KIVO.FTP\n", mail = "admin=root@mail.example\n";
    std::string conf = "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n";
    for (int i = 0; i < n; ++i) {
        const std::string u = "user" + std::to_string(i), uid = std::to_string(1026 + i);
        passwd += u + ":x:" + uid + ":100:User " + uid + ":/var/services/homes/" + u + ":/bin/sh\n";
        shadow += u + ":$6$salt$" + std::string(43, 'h') + ":19000:0:99999:7:::\n";
        misc += u + ":0:" + u + "@example.com\n";
        smb += u + ":" + uid + ":" + std::string(32, 'A') + ":" + std::string(32, 'B') + ":[U          ]:LCT-5F000000:\n";
        priv += "USER" + std::to_string(i) + (i % 100 == 0 ? ":KIVO.FileDeck:KIVO.FTP\n" : ":KIVO.FTP:KIVO.WebDav\n");
        if (i % 10 == 0)
            mail += u + "=" + u + "@mail.example\n";
        const std::string share = "share" + std::to_string(i), other = "user" + std::to_string((i + 1) % n);
        conf += "[" + share + "]\n\tinvalid users=nobody\n\tvalid users=" + u + "," + other + "\n\tcomment=\"files of team " +
                std::to_string(i) + "\"\n\tpath=/volume1/" + share + "\n\tguest ok=no\n\tbrowseable=yes\n\tread list=" +
                other + "\n\twrite list=" + u + ",admin\n\twriteable=no\n";
    }
    WriteText("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
    WriteText("/etc/group", "root:x:0:\nsmmsp:x:25:root\nusers:x:100:\nadministrators:x:101:admin\n");
    WriteText("/etc/passwd", passwd);
    WriteText("/etc/shadow", shadow);
    WriteText("/etc/kivouser.conf", misc);
    WriteText("/usr/kivo/etc/private/smbpasswd", smb);
    WriteText("/etc/kivoappprivilege.conf", priv);
    if (oldMail)
        WriteText("/etc/mail", mail);
    else
        unlink("/etc/mail");
    WriteText("/usr/kivo/etc/smb.conf", conf);
    WriteText("/etc/kivoinfo.conf", "hostname=\"nas\"\nconfigured=\"yes\"\nmaxlanport=\"2\"\n");
    WriteText("/etc.defaults/kivoinfo.conf", "unique=\"kivo_ppc_ds\"\nmaxlanport=\"2\"\n");
    WriteText("/etc/TZ", "UTC0\n");
    // Root's su runs its command, as on the device (without, it fails after a delay).
    WriteText("/etc/pam.d/other", "auth sufficient pam_rootok.so\nauth required pam_deny.so\n"
                                  "account required pam_permit.so\nsession required pam_permit.so\n");
    WriteText(kVersion, "buildnumber=\"1\"\n");
    std::system("chmod 600 /etc/shadow /usr/kivo/etc/private/smbpasswd; rm -rf /tmp/.db.*");
}

bool SaveMany()
{
    return std::system((std::string("tar -C / -cf ") + kManyFixture + " " + kManyTrees).c_str()) == 0;
}

bool RestoreMany()
{
    std::string rm = "cd / && rm -rf";
    for (const char* t : {"etc", "etc.defaults", "var", "volume1", "usr/kivo", "tmp"})
        rm += std::string(" /") + t + "/* /" + t + "/.[!.]*";
    return std::system((rm + " && tar -C / -xpf " + kManyFixture).c_str()) == 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// "updater -c all" from build 1 on a device of 10,000 users and 10,000
// shares, with and without the old mail file, each run on the same files;
// each round runs this build's updater and, when shown, the earlier one, in
// turn.
void BM_ConfigWalk10000UsersAndShares(benchmark::State& state)
{
    constexpr int kMany = 10000;
    if (access(kUpdater, X_OK) != 0) {
        state.SkipWithError("no updater in the build tree (set KIVO_BUILD_DIR)");
        return;
    }
    LayManyUsersAndShares(kMany, state.range(0) != 0);
    if (!SaveMany()) {
        state.SkipWithError("the fixture cannot be kept");
        return;
    }
    const bool before = access(kBeforeUpdater, X_OK) == 0;
    // Wall and CPU seconds: on a busy machine the syncs' waits vary most.
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (auto _ : state) {
        double wc = 0, bc = 0;
        double w = RestoreMany() ? TimeProcess({kUpdater, "-c", "all", "-p", kVersion}, 255, &wc) : -1;
        double b = !before ? 0
                   : RestoreMany() ? TimeProcess({kBeforeUpdater, "-c", "all", "-p", kVersion}, 255, &bc)
                                   : -1;
        if (w < 0 || b < 0) {
            state.SkipWithError("a walk failed");
            return;
        }
        ours.push_back(w);
        oursCpu.push_back(wc);
        if (before) {
            theirs.push_back(b);
            theirsCpu.push_back(bc);
        }
        state.SetIterationTime(w);
    }
    state.counters["walk_median_s"] = Median(ours);
    state.counters["walk_cpu_median_s"] = Median(oursCpu);
    if (before) {
        state.counters["before_median_s"] = Median(theirs);
        state.counters["before_cpu_median_s"] = Median(theirsCpu);
        state.counters["ratio_vs_before"] = Median(ours) / Median(theirs);  // goal: at most 0.5
        state.counters["cpu_ratio_vs_before"] = Median(oursCpu) / Median(theirsCpu);
    }
}
BENCHMARK(BM_ConfigWalk10000UsersAndShares)
    ->ArgName("old_mail_file")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
