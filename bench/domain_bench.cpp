// A join ends with one edit of smb.conf's [global] section, taken under the
// smb.conf lock and written whole through a temporary file. Against the same
// edit through Augeas's Samba lens in the same run, on a copy of the same
// smb.conf of 1,000 shares: Augeas keeps the file loaded, so only its set and
// its save are timed (with the folder's fsync that our rewrite also makes).
#include <benchmark/benchmark.h>

#include <augeas.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "bench_util.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_domain.h"
#include "kvlib_file.h"

namespace {

constexpr int kShares = 1000;

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;

constexpr const char* kAugeasCopy = "/usr/kivo/etc/smb.augeas.conf";

bool Setup()
{
    std::system("mkdir -p /usr/kivo/etc/private");
    std::string conf = "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n\tserver string = files\n";
    for (int i = 0; i < kShares; ++i)
        conf += "[share" + std::to_string(i) + "]\n\tpath = /volume1/share" + std::to_string(i) +
                "\n\tcomment = files of team " + std::to_string(i) +
                "\n\tvalid users = nobody,alice,nobody\n\twriteable = yes\n\tbrowseable = yes\n";
    return kivo::ReplaceFileContents(SZF_SMB_CONF, conf) == 0 && kivo::ReplaceFileContents(kAugeasCopy, conf) == 0;
}

int Ours(const char* szWorkgroup)
{
    KIVOWINJOININFO info{};
    std::string name = szWorkgroup;
    info.szName = name.data();
    return ErrWINISmbConfModify1(&info, 0, 0);
}

int Augeas(augeas* aug, const char* szWorkgroup)
{
    if (aug_set(aug, "/files" "/usr/kivo/etc/smb.augeas.conf" "/target[. = 'global']/workgroup", szWorkgroup) != 0 ||
        aug_save(aug) != 0)
        return -1;
    const int dir = open("/usr/kivo/etc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int r = fsync(dir);
    close(dir);
    return r;
}

std::string Workgroup(const char* szFile)
{
    char sz[64] = "";
    KVLIBCFileGetSectionValue(szFile, "global", "workgroup", sz, sizeof sz);
    return sz;
}
void BM_GlobalEdit_vs_AugeasSamba(benchmark::State& state)
{
    augeas* aug = aug_init("/", nullptr, AUG_NO_LOAD | AUG_NO_MODL_AUTOLOAD);
    if (!aug || !Setup()) {
        state.SkipWithError("no smb.conf or no Augeas");
        return;
    }
    aug_set(aug, "/augeas/load/Samba/lens", "Samba.lns");
    aug_set(aug, "/augeas/load/Samba/incl", kAugeasCopy);
    // Loaded once; both must make the same change before their times mean anything.
    if (aug_load(aug) != 0 || Ours("WGA") != 0 || Workgroup(SZF_SMB_CONF) != "WGA" || Augeas(aug, "WGB") != 0 ||
        Workgroup(kAugeasCopy) != "WGB") {
        state.SkipWithError("the two edits disagree (no Samba lens?)");
        aug_close(aug);
        return;
    }
    double ours = 0, peer = 0;
    int i = 0;
    for (auto _ : state) {
        const char* wg = (++i % 2) ? "WGA" : "WGB";
        ours += Seconds([&] { benchmark::DoNotOptimize(Ours(wg)); });
        peer += Seconds([&] { benchmark::DoNotOptimize(Augeas(aug, wg)); });
    }
    aug_close(aug);
    MeanTimes(state, 1e6, "kivo_us", ours, "augeas_us", peer);
    state.counters["speedup"] = peer / ours;  // goal: at least 1
}

}  // namespace

BENCHMARK(BM_GlobalEdit_vs_AugeasSamba)->Unit(benchmark::kMicrosecond);
