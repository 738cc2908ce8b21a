// Share lookups read one record of the share cache instead of smb.conf, and
// every share change writes smb.conf whole from the cache. Both against
// their peers in the same run: reading the share's section out of smb.conf
// with the core section reader, and writing the dump's bytes with write,
// fsync, rename and the folder's fsync, plus a copy of the cache with raw
// dbopen changed as ours is, its record synced, then its sync time stored and
// synced, as the dump stores and syncs them.
// And the cache rebuilt from an smb.conf of 10,000 shares (goal: under half
// a second).
#include <benchmark/benchmark.h>
#include <db_185.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_share.h"
#include "kvlib_bdb.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_szhash.h"

namespace {

constexpr int kShares = 1000;

using kivo::bench::Seconds;

std::string Name(int i)
{
    return "share" + std::to_string(i);
}

std::string Conf(int shares)
{
    std::string conf = "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n";
    for (int i = 0; i < shares; ++i)
        conf += "[" + Name(i) + "]\n\tinvalid users=nobody,nobody\n\tvalid users=nobody,alice,nobody\n"
                "\tcomment=\"files of team " + std::to_string(i) + "\"\n\tpath=/volume1/" + Name(i) +
                "\n\tguest ok=no\n\tbrowseable=yes\n\tfileindex=no\n\tmediaindex=no\n\tread list=nobody,"
                "alice,nobody\n\twrite list=nobody,admin,nobody\n\twriteable=no\n";
    return conf;
}

// smb.conf of 1000 shares, the account files their lists name, a built cache.
bool Setup()
{
    static bool ok = [] {
        std::system("mkdir -p /usr/kivo/etc/private");
        kivo::ReplaceFileContents("/etc/passwd", "admin:x:1024:100::/home/admin:/bin/sh\n"
                                                 "alice:x:1026:100::/home/alice:/bin/sh\n");
        kivo::ReplaceFileContents("/etc/shadow", "admin:*:19000:0:99999:7:::\nalice:*:19000:0:99999:7:::\n", 0600);
        kivo::ReplaceFileContents("/etc/kivouser.conf", "#$_@UID__INDEX@_$1027$\n");
        kivo::ReplaceFileContents("/usr/kivo/etc/private/smbpasswd", "", 0600);
        kivo::ReplaceFileContents("/etc/kivoappprivilege.conf", "");
        std::system("rm -f /tmp/.db.kivoshare.*");
        if (kivo::ReplaceFileContents(SZF_SHARE_CONF, Conf(kShares)) != 0)
            return false;
        PKIVOSHAREDB db = KIVOShareDBOpen();
        if (!db)
            return false;
        KIVOShareDBClose(db);
        return true;
    }();
    return ok;
}

void BM_ShareGetVsSectionRead(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("no share cache");
        return;
    }
    std::vector<std::string> names;
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i)
        names.push_back(Name(static_cast<int>(rng() % kShares)));
    double cache = 0, file = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        PKIVOSHARE p = nullptr;
        bool ok = true;
        for (const auto& n : names)
            ok &= KIVOShareGet(n.c_str(), &p) == 0;
        KIVOShareFree(p);
        auto t1 = std::chrono::steady_clock::now();
        PKVLIBSZHASH h = KVLIBCSzHashAlloc(1024);
        for (const auto& n : names) {
            KVLIBCSzHashRemoveAll(h);
            ok &= KVLIBCFileGetSection(SZF_SHARE_CONF, n.c_str(), &h) > 0;
        }
        KVLIBCSzHashFree(h);
        auto t2 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("a lookup failed");
            return;
        }
        cache += Seconds(t0, t1);
        file += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    // Where a lookup's time goes: the share lock, and opening the cache
    // with its currency check.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
        KVLIBCFileLock(KVLIB_LOCK_SMB | KVLIB_LOCK_SH, 5);
        KVLIBCFileUnlock(KVLIB_LOCK_SMB);
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i)
        KIVOShareDBClose(KIVOShareDBOpen());
    auto t2 = std::chrono::steady_clock::now();
    state.counters["lock_pair_us"] = Seconds(t0, t1) / 2000 * 1e6;
    state.counters["cache_open_us"] = Seconds(t1, t2) / 2000 * 1e6;
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(names.size());
    state.counters["share_get_us"] = cache / n * 1e6;
    state.counters["section_read_us"] = file / n * 1e6;
    state.counters["speedup_vs_section_read"] = file / cache;
}
BENCHMARK(BM_ShareGetVsSectionRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

constexpr const char* kPeerCache = "/tmp/.db.sharepeer";

bool WriteSyncRename(const std::string& bytes)
{
    const char* tmp = "/usr/kivo/etc/smb.conf.peer";
    const int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    ok &= close(fd) == 0;
    return ok && rename(tmp, "/usr/kivo/etc/smb.conf.copy") == 0 && kivo::bench::FsyncPath("/usr/kivo/etc");
}

// The share change's record, put as ours puts it before the dump.
bool ChangeRecord(DB* db, const std::string& text)
{
    static const char kKey[] = "PEER";
    DBT k{const_cast<char*>(kKey), sizeof kKey};
    DBT v{const_cast<char*>(text.data()), text.size() + 1};
    return db->put(db, &k, &v, 0) == 0;
}

// The dump's work on the cache: the changed record synced, then the new
// file's time under the sync-time key, and the B-tree synced again.
bool StoreSyncTime(DB* db)
{
    if (db->sync(db, 0) != 0)
        return false;
    const int32_t t = static_cast<int32_t>(time(nullptr));
    DBT k{const_cast<char*>(SZK_BDB_SYNC_TIME), sizeof SZK_BDB_SYNC_TIME - 1};
    DBT v{const_cast<int32_t*>(&t), sizeof t};
    return db->put(db, &k, &v, 0) == 0 && db->sync(db, 0) == 0;
}

// Each round changes one share, as a share change does before its dump,
// so that both write a file that differs from the one on disk.
void BM_ShareDumpVsWriteSyncRename(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("no share cache");
        return;
    }
    PKIVOSHAREDB db = KIVOShareDBOpen();
    PKIVOSHARE share = nullptr;
    if (!db || KIVOShareDBGet(db, Name(kShares / 2).c_str(), &share) != 0) {
        state.SkipWithError("no share to change");
        return;
    }
    const std::string comment = share->szComment;
    // The peer's cache: a copy of ours, so that it holds the same records.
    kivo::bench::WriteText(kPeerCache, kivo::bench::ReadText(SZF_SHARE_DB), 0600);
    DB* peerDb = dbopen(kPeerCache, O_RDWR, 0600, DB_BTREE, nullptr);
    if (!peerDb) {
        state.SkipWithError("no peer cache");
        return;
    }
    double dump = 0, peer = 0, peerFile = 0;
    std::string bytes;
    int round = 0;
    for (auto _ : state) {
        KIVOSHARE changed = *share;
        const std::string text = comment + (++round % 2 ? " (changed)" : "");
        changed.szComment = const_cast<char*>(text.c_str());
        if (KIVOShareDBSet(db, share->szName, &changed) != 0 || !ChangeRecord(peerDb, text)) {
            state.SkipWithError("the share change failed");
            break;
        }
        auto t0 = std::chrono::steady_clock::now();
        const bool a = KIVOShareDBDump(db) == 0;
        auto t1 = std::chrono::steady_clock::now();
        bytes = kivo::bench::ReadText(SZF_SHARE_CONF);
        auto t2 = std::chrono::steady_clock::now();
        const bool b = WriteSyncRename(bytes);
        auto t3 = std::chrono::steady_clock::now();
        const bool c = StoreSyncTime(peerDb);
        auto t4 = std::chrono::steady_clock::now();
        if (!a || !b || !c) {
            state.SkipWithError("a write failed");
            break;
        }
        dump += Seconds(t0, t1);
        peerFile += Seconds(t2, t3);
        peer += Seconds(t2, t4);
        state.SetIterationTime(Seconds(t0, t1));
    }
    KIVOShareFree(share);
    KIVOShareDBClose(db);
    peerDb->close(peerDb);
    unlink(kPeerCache);
    const double n = static_cast<double>(state.iterations());
    state.counters["dump_ms"] = dump / n * 1e3;
    state.counters["peer_ms"] = peer / n * 1e3;
    state.counters["ratio_vs_peer"] = dump / peer;  // goal: at most 1.5
    // The file alone, without the cache the dump must also keep.
    state.counters["write_fsync_rename_ms"] = peerFile / n * 1e3;
    state.counters["ratio_vs_write_fsync_rename"] = dump / peerFile;
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ShareDumpVsWriteSyncRename)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The cache of a device with many shares built again from smb.conf, as
// after every change of the file by another program.
void BM_ShareDBRebuild10000(benchmark::State& state)
{
    constexpr int kMany = 10000;
    if (!Setup() || kivo::ReplaceFileContents(SZF_SHARE_CONF, Conf(kMany)) != 0) {
        state.SkipWithError("no smb.conf");
        return;
    }
    double took = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const bool ok = KIVOShareDBRebuild() == 0;
        auto t1 = std::chrono::steady_clock::now();
        PKIVOSHAREDB db = KIVOShareDBOpen();
        PKIVOSHARE p = nullptr;
        const bool found = db && KIVOShareDBGet(db, Name(kMany - 1).c_str(), &p) == 0;
        KIVOShareFree(p);
        if (db)
            KIVOShareDBClose(db);
        if (!ok || !found) {
            state.SkipWithError("the rebuild failed");
            break;
        }
        took += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
    }
    // The other benchmarks of this program use the 1,000 shares.
    kivo::ReplaceFileContents(SZF_SHARE_CONF, Conf(kShares));
    KIVOShareDBRebuild();
    const double n = static_cast<double>(state.iterations());
    state.counters["rebuild_s"] = took / n;  // goal: under 0.5
    state.counters["per_share_us"] = took / n / kMany * 1e6;
}
BENCHMARK(BM_ShareDBRebuild10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
