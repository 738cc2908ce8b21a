// Group questions beside the C library's files module answering from the
// same files: the groups of a user (getgrouplist and getgrgid_r), a group with
// its members (getgrnam_r and getpwnam_r of each member); and one plug-in
// phase of five plug-ins beside posix_spawn and waitpid of the same scripts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "kivo_group.h"
#include "kivo_plugin.h"
#include "kivo_user.h"

// Compares the group and plug-in calls with their C library counterparts, three benchmarks in all.
// The two group benchmarks share account files that Accounts writes once, and first check that
// both sides return the same non-zero count, so that a failed lookup cannot pass as a fast one.
// The plug-in benchmark writes five small scripts and requires all five to be admitted before
// timing. Inside the loops both sides get the same input in the same iteration, and their times
// are summed separately for the mean and the ratio.
extern char** environ;

namespace {

constexpr int kUsers = 4000;
constexpr int kGroups = 1000;
constexpr int kMembers = 8;

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;
using kivo::bench::WriteFile;

std::string User(int i)
{
    return "user" + std::to_string(i);
}

std::string Group(int i)
{
    return "group" + std::to_string(i);
}

// 4,000 users; 1,000 groups of eight members each, user0 in every tenth.
void Accounts()
{
    // Two benchmarks call this, and the library may call each of them several times while it looks
    // for an iteration count. The flag keeps the files from being rebuilt each time.
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string passwd = "root:x:0:0:::\n", shadow = "root:*:19000:0:99999:7:::\n";
    for (int i = 0; i < kUsers; ++i) {
        // User ids run from 1024 to 5023, and the fourth field puts everyone in primary group 100,
        // the users group below.
        passwd += User(i) + ":x:" + std::to_string(1024 + i) + ":100::/var/services/homes/" + User(i) + ":/bin/sh\n";
        shadow += User(i) + ":*:19000:0:99999:7:::\n";
    }
    // The number is one past the highest group id in use: groups take 65536 to 66535, so it is
    // 66536. The 5024 written to SZF_KIVOUSER below stands in the same relation to the user ids.
    std::string group = "#$_@GID__INDEX@_$" + std::to_string(65536 + kGroups) + "$\nusers:x:100:\n";
    for (int g = 0; g < kGroups; ++g) {
        group += Group(g) + ":x:" + std::to_string(65536 + g) + ":";
        // The + 1 keeps user0 out of the computed members, so it belongs to groups 0, 10, 20 and
        // so on, 100 in all. Group 3 starts with user22, user35 and user48; group 10 has user0 and
        // then user84. The step of 13 never repeats a member within a group.
        for (int m = 0; m < kMembers; ++m)
            group += (m ? "," : "") + User(g % 10 == 0 && m == 0 ? 0 : (g * 7 + m * 13) % kUsers + 1);
        group += "\n";
    }
    // Limits the C library to the files module, so its lookups read the files written here and no
    // other source.
    WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
    WriteFile(SZF_PASSWD, passwd);
    WriteFile(SZF_SHADOW, shadow, 0600);
    WriteFile(SZF_KIVOUSER, "#$_@UID__INDEX@_$5024$\n");
    WriteFile(SZF_GROUP, group);
    WriteFile(SZF_GROUP_DESC, "");
    WriteFile("/etc/TZ", "UTC0\n");
    std::filesystem::create_directories("/tmp");
}

size_t OursUserGroups()
{
    PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
    // A failed call gives 0, which the check before the timing loop rejects.
    const size_t n = KIVOGroupInfoGetUserGroupList("user0", &l, 1) == 0 ? static_cast<size_t>(l->nItem) : 0;
    KVLIBCSzListFree(l);
    return n;
}

size_t LibcUserGroups()
{
    gid_t gids[256];
    int n = 256;
    // The 100 is user0's primary group from the passwd line, and the call adds it to the result.
    // On entry n is the room in gids, on return the number found; more than 256 groups would make
    // the call fail.
    if (getgrouplist("user0", 100, gids, &n) < 0)
        return 0;
    std::vector<char> buf(64 * 1024);
    size_t found = 0;
    for (int i = 0; i < n; ++i) {
        group gr, *p = nullptr;
        // getgrgid_r also returns 0 when there is no such group and then leaves p null, so both
        // have to be tested to count a real hit.
        found += getgrgid_r(gids[i], &gr, buf.data(), buf.size(), &p) == 0 && p;
    }
    return found;
}

void BM_UserGroupList_vs_getgrouplist(benchmark::State& state)
{
    Accounts();
    // The expected count is the 100 groups with user0 as a member plus the primary group, 101.
    if (OursUserGroups() != LibcUserGroups() || OursUserGroups() != kGroups / 10 + 1) {
        state.SkipWithError("the two disagree on user0's groups");
        return;
    }
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += Seconds([] { benchmark::DoNotOptimize(OursUserGroups()); });
        peer += Seconds([] { benchmark::DoNotOptimize(LibcUserGroups()); });
    }
    MeanTimes(state, 1e6, "kivo_us", ours, "libc_us", peer);
    state.counters["ratio"] = ours / peer;  // goal: at most 1.2
}

size_t OursGroupMembers(int g)
{
    PKIVOGROUP p = nullptr;
    PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
    size_t n = 0;
    // The group record is fetched but not used, as the counterpart of getgrnam_r on the other
    // side. If that fetch fails, the member list is not asked for and the count stays 0.
    if (KIVOGroupGet(Group(g).c_str(), &p) == 0 && KIVOGroupListMember(Group(g).c_str(), &l) == 0)
        n = static_cast<size_t>(l->nItem);
    KIVOGroupFree(p);
    KVLIBCSzListFree(l);
    return n;
}

size_t LibcGroupMembers(int g)
{
    std::vector<char> gbuf(64 * 1024), pbuf(4096);
    group gr, *pg = nullptr;
    if (getgrnam_r(Group(g).c_str(), &gr, gbuf.data(), gbuf.size(), &pg) != 0 || !pg)
        return 0;
    size_t n = 0;
    // gr_mem ends with a null pointer and points into gbuf, so that buffer must stay untouched
    // during the loop. The member lookups therefore have a buffer of their own, reused from one
    // member to the next.
    for (char** m = gr.gr_mem; *m; ++m) {
        passwd pw, *pp = nullptr;
        n += getpwnam_r(*m, &pw, pbuf.data(), pbuf.size(), &pp) == 0 && pp;
    }
    return n;
}

void BM_GroupGetAndMembers_vs_getgrnam_getpwnam(benchmark::State& state)
{
    Accounts();
    // Group 999 is the last line of the group file, so a reader has to get through the whole file
    // to find it. The test against 0 catches the case where both sides fail alike.
    if (OursGroupMembers(kGroups - 1) != LibcGroupMembers(kGroups - 1) || OursGroupMembers(kGroups - 1) == 0) {
        state.SkipWithError("the two disagree on a group's members");
        return;
    }
    // The fixed seed gives the same sequence of groups in every run, which keeps results
    // comparable.
    std::mt19937 rng(1000);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        const int g = static_cast<int>(rng() % kGroups);
        ours += Seconds([&] { benchmark::DoNotOptimize(OursGroupMembers(g)); });
        peer += Seconds([&] { benchmark::DoNotOptimize(LibcGroupMembers(g)); });
    }
    MeanTimes(state, 1e6, "kivo_us", ours, "libc_us", peer);
    state.counters["ratio"] = ours / peer;  // goal: at most 1.5
}

const char* const kEvent = "bench_evt";

std::vector<std::string> Plugins()
{
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        const std::string p = std::string("/usr/libexec/") + kEvent + "/p" + std::to_string(i);
        // The final exit 0 matters: without it, a call with any other argument would end with the
        // status of the failed test.
        WriteFile(p, "#!/bin/sh\n[ \"$1\" = --sdk-mod-ver ] && echo 1.0\nexit 0\n", 0755);
        paths.push_back(p);
    }
    chmod((std::string("/usr/libexec/") + kEvent).c_str(), 0755);
    return paths;
}

// Runs the scripts strictly one after another, waiting for each before starting the next. A
// script's exit status is not looked at; only a failure to start or to wait gives false.
bool SpawnAll(const std::vector<std::string>& paths)
{
    for (const std::string& p : paths) {
        char* argv[] = {const_cast<char*>(p.c_str()), const_cast<char*>("--pre"), nullptr};
        pid_t pid;
        int status = 0;
        if (posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid)
            return false;
    }
    return true;
}

void BM_PluginPhase_vs_posix_spawn(benchmark::State& state)
{
    const std::vector<std::string> paths = Plugins();
    PLUGIN_COMMON_DATA d{};
    // The list is read only after a successful init. With fewer than five plug-ins the two sides
    // would run different numbers of scripts.
    if (KIVOPluginInit("group", kEvent, &d) != 0 || d.pList->nItem != 5) {
        KIVOPluginExit(&d);
        state.SkipWithError("the five plug-ins are not admitted");
        return;
    }
    // Set once before the loop; every timed action then works on the same prepared data.
    KIVOPluginSetArg(&d, "GROUP_NAME", "staff");
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += Seconds([&] { benchmark::DoNotOptimize(KIVOPluginAction(PLUGIN_PHASE_PRE, &d)); });
        peer += Seconds([&] { benchmark::DoNotOptimize(SpawnAll(paths)); });
    }
    KIVOPluginExit(&d);
    MeanTimes(state, 1e3, "kivo_ms", ours, "posix_spawn_ms", peer);
    state.counters["ratio"] = ours / peer;  // goal: at most 1.3
}

}  // namespace

// No iteration count is fixed here, so the library picks one, unlike the benchmarks that write
// flash.
BENCHMARK(BM_UserGroupList_vs_getgrouplist)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupGetAndMembers_vs_getgrnam_getpwnam)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginPhase_vs_posix_spawn)->Unit(benchmark::kMillisecond);
