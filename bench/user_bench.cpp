// Every account question goes through the user cache. A lookup of one local
// user (lock, open of the six files, currency test, three gets) is measured
// beside the C library's files module answering getpwnam_r and getspnam_r from
// the same passwd and shadow files; the dump of all five account files beside
// a peer that reads the same lines out of the cache and syncs what the dump
// syncs, and beside that peer handed the bytes ready made.
#include <benchmark/benchmark.h>
#include <db_185.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <shadow.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "kivo_cxx/scrambler.h"
#include "kivo_user.h"
#include "kvlib_crypt.h"
#include "kvlib_listdb.h"
#include "kvlib_szlist.h"

namespace {

const char* const kFiles[] = {SZF_PASSWD, SZF_SHADOW, SZF_KIVOUSER, SZF_SMBPASSWD, SZF_APPPRIVILEGE};

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;
using kivo::bench::ReadText;
using kivo::bench::WriteFile;

std::string Name(int i)
{
    return "user" + std::to_string(i);
}

// A device with n local users, as the dump writes its files, and a fresh cache.
void Accounts(int n)
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n", shadow = "root:*:19000:0:99999:7:::\n";
    std::string misc = "#$_@UID__INDEX@_$" + std::to_string(1024 + n) +
                       "$\n# record user misc, format \"user_name:user_privilege:user_mail\"\n";
    std::string smb, priv;
    for (int i = 0; i < n; ++i) {
        const std::string u = Name(i), uid = std::to_string(1024 + i);
        passwd += u + ":x:" + uid + ":100:User " + uid + ":/var/services/homes/" + u + ":/bin/sh\n";
        shadow += u + ":$6$salt$" + std::string(43, 'h') + ":19000:0:99999:7:::\n";
        misc += u + ":0:" + u + "@example.com\n";
        smb += u + ":" + uid + ":" + std::string(32, 'A') + ":" + std::string(32, 'B') +
               ":[U          ]:LCT-5F000000:\n";
        if (i % 4 == 0)
            priv += "USER" + std::to_string(i) + ":KIVO.FTP:KIVO.WebDav\n";
    }
    WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n", 0644);
    WriteFile("/etc/group", "users:x:100:\n", 0644);
    WriteFile(SZF_PASSWD, passwd, 0644);
    WriteFile(SZF_SHADOW, shadow, 0600);
    WriteFile(SZF_KIVOUSER, misc, 0644);
    WriteFile(SZF_SMBPASSWD, smb, 0600);
    WriteFile(SZF_APPPRIVILEGE, priv, 0644);
    WriteFile("/etc/TZ", "UTC0\n", 0644);
    std::filesystem::create_directories("/tmp");
    for (const char* s : {SZ_USERDB_NAME_SUFFIX, SZ_USERDB_UID_SUFFIX, SZ_USERDB_SMB_SUFFIX, SZ_USERDB_MISC_SUFFIX,
                          SZ_USERDB_SHADOW_SUFFIX, SZ_USERDB_APPPRIV_SUFFIX})
        unlink((std::string(SZ_USERDB_BASE) + s).c_str());
}

bool OursGet(const std::string& name)
{
    PKIVOUSER u = nullptr;
    const bool ok = KIVOUserGet(name.c_str(), &u) == 0 && u->uid >= 1024 && u->szPasswd[0] == '$';
    KIVOUserFree(u);
    return ok;
}

bool LibcGet(const std::string& name)
{
    char buf[4096];
    passwd pw, *ppw = nullptr;
    spwd sp, *psp = nullptr;
    return getpwnam_r(name.c_str(), &pw, buf, sizeof buf, &ppw) == 0 && ppw &&
           getspnam_r(name.c_str(), &sp, buf, sizeof buf, &psp) == 0 && psp && psp->sp_pwdp[0] == '$';
}

void BM_UserGet_vs_getpwnam_getspnam(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Accounts(n);
    if (!OursGet(Name(n - 1)) || !LibcGet(Name(n - 1))) {
        state.SkipWithError("a lookup fails on the fixture");
        return;
    }
    std::mt19937 rng(4000);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        const std::string name = Name(static_cast<int>(rng() % n));
        ours += Seconds([&] { benchmark::DoNotOptimize(OursGet(name)); });
        peer += Seconds([&] { benchmark::DoNotOptimize(LibcGet(name)); });
    }
    MeanTimes(state, 1e6, "kivo_us", ours, "libc_files_us", peer);
    // Goals: at most 1.2 at 10 and 100 users, 0.5 at 1,000, 1 at 4,000.
    state.counters["ratio"] = ours / peer;
}

// The least a safe replacement of the five files costs: each one's bytes
// written to a temporary file, fsynced and renamed over it, then each of
// their two folders fsynced once, so that the renames last.
void WriteFsyncRename(const std::vector<std::string>& contents)
{
    for (size_t i = 0; i < contents.size(); ++i) {
        const std::string tmp = std::string(kFiles[i]) + ".peer";
        const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, contents[i].data(), contents[i].size()) != static_cast<ssize_t>(contents[i].size()))
            abort();
        fsync(fd);
        close(fd);
        rename(tmp.c_str(), kFiles[i]);
    }
    for (const char* folder : {"/etc", "/usr/kivo/etc/private"})
        if (!kivo::bench::FsyncPath(folder))
            abort();
}

// The least that does what the dump must, with the same syncs: the five
// files' bytes written and fsynced; the cache's sync time put in each of six
// B-tree files (raw dbopen, copies of ours) and synced; a record naming the
// renames, synced before them and removed after; each folder synced where
// the dump syncs it.
class FairPeer {
public:
    FairPeer()
    {
        for (const char* s : kCacheSuffixes) {
            const std::string ours = std::string(SZ_USERDB_BASE) + s, copy = ours + ".peer";
            std::filesystem::copy_file(ours, copy, std::filesystem::copy_options::overwrite_existing);
            // Flags and cache as the library opens them: R_DUP for the uid
            // file, a cache that holds the whole file.
            BTREEINFO info{};
            info.flags = std::string(s) == SZ_USERDB_UID_SUFFIX ? R_DUP : 0;
            const auto size = std::filesystem::file_size(copy);
            info.cachesize = size > (256u << 10) ? static_cast<unsigned>(std::min<uintmax_t>(size + size / 4, 16u << 20)) : 0;
            DB* db = dbopen(copy.c_str(), O_RDWR, 0600, DB_BTREE, &info);
            if (!db)
                abort();
            dbs_.push_back(db);
        }
    }
    ~FairPeer()
    {
        for (DB* db : dbs_)
            db->close(db);
    }
    // The least a dump that reads the cache pays: every record of the six
    // files passed by the tree's cursor, nothing copied or descrambled.
    size_t Walk()
    {
        size_t cb = 0;
        for (DB* db : dbs_) {
            DBT key{}, data{};
            for (int r = db->seq(db, &key, &data, R_FIRST); r == 0; r = db->seq(db, &key, &data, R_NEXT))
                cb += key.size + data.size;
        }
        return cb;
    }
    // The dump's own work, done lean: the local users of the uid file in
    // its order; each name-keyed file walked once, its lines kept in one
    // block and found by a hash of the names; the privilege lists formatted
    // as the library formats them; every value descrambled with the
    // library's folded tables. Then the same syncs as Dump.
    std::vector<std::string> FromCache()
    {
        constexpr uint32_t kNone = UINT32_MAX;
        std::string names, name;
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        Each(dbs_[kUid], [&](std::string_view, std::string_view v) {
            name.assign(v.data(), strnlen(v.data(), v.size()));
            if (KIVOUserNameKind(name.c_str()) == KIVO_USER_LOCAL) {
                spans.emplace_back(static_cast<uint32_t>(names.size()), static_cast<uint32_t>(name.size()));
                names += name;
            }
        });
        std::unordered_map<std::string_view, uint32_t> at;
        at.reserve(spans.size());
        for (const auto& [from, len] : spans)
            at.emplace(std::string_view(names).substr(from, len), static_cast<uint32_t>(at.size()));
        std::vector<std::string> contents(5);
        const int byName[] = {kName, kShadow, kMisc, kSmb};
        for (int f = 0; f < 4; ++f) {
            std::string block;
            block.reserve(std::filesystem::file_size(kFiles[f]));
            std::vector<std::pair<uint32_t, uint32_t>> line(at.size(), {kNone, 0});
            Each(dbs_[byName[f]], [&](std::string_view k, std::string_view v) {
                if (k.empty() || k.back() != '\0')
                    return;
                const auto it = at.find(k.substr(0, k.size() - 1));
                if (it == at.end())
                    return;
                const size_t len = strnlen(v.data(), v.size());
                line[it->second] = {static_cast<uint32_t>(block.size()), static_cast<uint32_t>(len)};
                block.append(v.data(), len);
            });
            std::string& out = contents[f];
            out.reserve(block.size() + line.size());
            for (const auto& [from, len] : line) {
                if (from != kNone) {
                    out.append(block, from, len);
                    out += '\n';
                }
            }
        }
        contents[2] = "#$" SZ_UID_INDEX_MARK "$" + std::to_string(CurrentUid()) +
                      "$\n# record user misc, format \"user_name:user_privilege:user_mail\"\n" + contents[2];
        char* text = nullptr;
        size_t cb = 0;
        FILE* fp = open_memstream(&text, &cb);
        Each(dbs_[kAppPriv], [&](std::string_view k, std::string_view v) {
            PKVLIBSZLIST l = KVLIBCListDBUnpack(v.data(), static_cast<int>(v.size()));
            name.assign(k.data(), strnlen(k.data(), k.size()));
            if (l)
                KIVOUserPrivilegeDumpFp(fp, name.c_str(), l);
            KVLIBCSzListFree(l);
        });
        fclose(fp);
        contents[4].assign(text, cb);
        free(text);
        return contents;
    }
    void Dump(const std::vector<std::string>& contents)
    {
        std::string record = "change\n";
        for (size_t i = 0; i < contents.size(); ++i) {
            const std::string tmp = std::string(kFiles[i]) + ".peer";
            WriteSynced(tmp, contents[i]);
            record += tmp + " " + kFiles[i] + "\n";
        }
        const int32_t t = static_cast<int32_t>(time(nullptr));
        DBT key{const_cast<char*>(SZK_BDB_SYNC_TIME), sizeof SZK_BDB_SYNC_TIME - 1};
        DBT data{const_cast<int32_t*>(&t), sizeof t};
        for (DB* db : dbs_)
            if (db->del(db, &key, 0) < 0 || db->put(db, &key, &data, 0) != 0 || db->sync(db, 0) != 0)
                abort();
        SyncFolder("/usr/kivo/etc/private");
        WriteSynced(kRecord, record + "end\n");
        SyncFolder("/etc");
        for (size_t i = 0; i < contents.size(); ++i)
            if (rename((std::string(kFiles[i]) + ".peer").c_str(), kFiles[i]) != 0)
                abort();
        SyncFolder("/etc");
        SyncFolder("/usr/kivo/etc/private");
        unlink(kRecord);
        SyncFolder("/etc");
    }

private:
    enum { kName, kUid, kSmb, kMisc, kShadow, kAppPriv };  // as kCacheSuffixes
    static constexpr const char* kRecord = "/etc/.kivoaccounts.peer";
    template <typename Fn>
    void Each(DB* db, Fn&& fn)
    {
        std::string value;
        DBT key{}, data{};
        for (int r = db->seq(db, &key, &data, R_FIRST); r == 0; r = db->seq(db, &key, &data, R_NEXT)) {
            if (key.size > 0 && *static_cast<const char*>(key.data) == '#')
                continue;
            value.resize(data.size);
            kivo::Scramble(tables_, data.data, data.size, value.data());
            fn(std::string_view(static_cast<const char*>(key.data), key.size), std::string_view(value));
        }
    }
    int32_t CurrentUid()
    {
        DBT key{const_cast<char*>(SZK_USERDB_CURRENT_UID), sizeof SZK_USERDB_CURRENT_UID - 1}, data{};
        int32_t uid = 0;
        if (dbs_[kUid]->get(dbs_[kUid], &key, &data, 0) != 0 || data.size != sizeof uid)
            abort();
        std::string plain(data.size, '\0');
        kivo::Scramble(tables_, data.data, data.size, plain.data());
        std::memcpy(&uid, plain.data(), sizeof uid);
        return uid;
    }
    kivo::FoldedScrambler tables_ = [] {
        kivo::FoldedScrambler t;
        if (KVLIBCryptScramblerInit(KVLIB_SCRAMBLER_DB, &t.tables) != 0)
            abort();
        kivo::FoldScrambler(t);
        return t;
    }();
    static constexpr const char* kCacheSuffixes[] = {SZ_USERDB_NAME_SUFFIX, SZ_USERDB_UID_SUFFIX,
                                                     SZ_USERDB_SMB_SUFFIX,  SZ_USERDB_MISC_SUFFIX,
                                                     SZ_USERDB_SHADOW_SUFFIX, SZ_USERDB_APPPRIV_SUFFIX};
    static void WriteSynced(const std::string& path, const std::string& text)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0)
            abort();
        close(fd);
    }
    static void SyncFolder(const char* folder)
    {
        if (!kivo::bench::FsyncPath(folder))
            abort();
    }
    std::vector<DB*> dbs_;
};

// Gives user 0 the description "Round r" in the cache, as a change of one
// user between two dumps; false when it cannot.
bool ChangeOneUser(PKIVOUSERDB db, int round)
{
    PKIVOUSER u = nullptr;
    if (KIVOUserDBGet(db, "USER0", &u) != 0)
        return false;
    std::string gecos = "Round " + std::to_string(round);
    u->szGecos = gecos.data();
    const bool ok = KIVOUserDBSet(db, "USER0", 5, u) == 0;
    u->szGecos = nullptr;
    KIVOUserFree(u);
    return ok;
}

// Ours beside the same-work peer: it reads the lines out of the cache as the
// dump must, then syncs what the dump syncs. With change set, one user
// changes in the cache before each round, so that ours has files to write
// as the peer does (the goal row); without, nothing changes and ours takes
// its road that writes nothing. The written-bytes row is the same peer
// handed the bytes instead, and the walk row the least any reading of the
// cache costs, so that the two rows' gap can be told apart from ours. The
// bare row shows what the cache and the one-change record cost on top of
// writing the files.
void DumpRows(benchmark::State& state, bool change)
{
    const int n = static_cast<int>(state.range(0));
    Accounts(n);
    PKIVOUSERDB db = KIVOUserDBOpen();
    if (!db || KIVOUserDBDump(db) != 0) {
        KIVOUserDBClose(db);
        state.SkipWithError("the dump fails on the fixture");
        return;
    }
    std::vector<std::string> contents;
    for (const char* f : kFiles)
        contents.push_back(ReadText(f));
    double ours = 0, fair = 0, sameWork = 0, walk = 0, bare = 0;
    bool peerSame = true, changed = true;
    int round = 0;
    {
        FairPeer peer;
        peerSame = peer.FromCache() == contents;
        for (auto _ : state) {
            if (change && !(changed = ChangeOneUser(db, ++round)))
                break;
            ours += Seconds([&] { benchmark::DoNotOptimize(KIVOUserDBDump(db)); });
            fair += Seconds([&] { peer.Dump(contents); });
            sameWork += Seconds([&] { peer.Dump(peer.FromCache()); });
            walk += Seconds([&] { benchmark::DoNotOptimize(peer.Walk()); });
            bare += Seconds([&] { WriteFsyncRename(contents); });
        }
    }
    // The peers wrote the bytes last: ours must write them again as the cache
    // holds them, the last change in.
    if (change) {
        contents = FairPeer().FromCache();
        changed = changed && contents[0].find(":Round " + std::to_string(round) + ":") != std::string::npos;
    }
    const bool same = KIVOUserDBDump(db) == 0 && [&] {
        for (size_t i = 0; i < contents.size(); ++i)
            if (ReadText(kFiles[i]) != contents[i])
                return false;
        return true;
    }();
    KIVOUserDBClose(db);
    if (!changed)
        state.SkipWithError("a user cannot be changed in the cache");
    if (!same)
        state.SkipWithError("the dump does not write the account files as they are");
    if (!peerSame)
        state.SkipWithError("the same-work peer does not make the dump's bytes");
    const double it = static_cast<double>(state.iterations());
    state.counters["kivo_ms"] = 1e3 * ours / it;
    state.counters["same_work_peer_ms"] = 1e3 * sameWork / it;
    state.counters["ratio"] = ours / sameWork;  // goal with a change: at most 1.3
    state.counters["written_bytes_peer_ms"] = 1e3 * fair / it;
    state.counters["ratio_written_bytes"] = ours / fair;
    state.counters["cache_walk_ms"] = 1e3 * walk / it;
    state.counters["write_fsync_rename_ms"] = 1e3 * bare / it;
    state.counters["ratio_bare"] = ours / bare;
}

void BM_UserDBDumpOneChanged_vs_FairPeer(benchmark::State& state)
{
    DumpRows(state, true);
}

void BM_UserDBDumpUnchanged_vs_FairPeer(benchmark::State& state)
{
    DumpRows(state, false);
}

}  // namespace

BENCHMARK(BM_UserGet_vs_getpwnam_getspnam)->Arg(10)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UserDBDumpOneChanged_vs_FairPeer)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserDBDumpUnchanged_vs_FairPeer)->Arg(4000)->Unit(benchmark::kMillisecond);
