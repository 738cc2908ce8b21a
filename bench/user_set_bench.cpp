// The user set creating 1,000 users in one batch (fresh uids, MD5-crypt and
// SMB hashes, one dump) beside one pass by hand that makes the same hashes in
// one process, puts the same records in the six cache files and writes, syncs
// and renames each of the five account files once under a synced record (the
// goal row), and beside what an administrator has at hand, Debian's newusers
// creating the same users in a private /etc of its own (shown, no goal); a
// batch of 3,900 against one of 1,000, per user (goal: at most 1.2, the batch
// grows linearly); and a batch of 100 renames carried into 1,000 shares and
// 1,000 groups beside usermod -l renaming the same users (and their group
// memberships) one by one.
#include <benchmark/benchmark.h>
#include <db_185.h>

#include <cctype>
#include <cstdint>
#include <chrono>
#include <crypt.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "kivo_cxx/scrambler.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kivo_user.h"
#include "kivo_user_set.h"
#include "kvlib_crypt.h"
#include "kvlib_error.h"
#include "kvlib_mresult.h"
#include "kvlib_smb.h"

namespace {

namespace fs = std::filesystem;

const char* kPeerEtc = "/tmp/peer-root/etc";

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;
using kivo::bench::WriteFile;

std::string Name(int i)
{
    return "user" + std::to_string(i);
}

// A device with n local users (uids from 1024, the first protected) and g groups of ten of them each, and no caches.
void Device(int n, int groups)
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n", shadow = "root:*:19000:0:99999:7:::\n";
    std::string misc = "#$_@UID__INDEX@_$" + std::to_string(1024 + n) + "$\n";
    std::string smb;
    for (int i = 0; i < n; ++i) {
        const std::string u = Name(i), uid = std::to_string(1024 + i);
        passwd += u + ":x:" + uid + ":100::/var/services/homes/" + u + ":/bin/sh\n";
        shadow += u + ":$1$ab$" + std::string(22, 'h') + ":19000:0:99999:7:::\n";
        misc += u + ":0:\n";
        smb += u + ":" + uid + ":" + std::string(32, 'A') + ":" + std::string(32, 'B') + ":[U          ]:LCT-5F000000:\n";
    }
    std::string group = "#$_@GID__INDEX@_$" + std::to_string(65536 + groups) + "$\nroot:x:0:\nusers:x:100:\n"
                        "administrators:x:101:root\n";
    for (int g = 0; g < groups; ++g) {
        group += "group" + std::to_string(g) + ":x:" + std::to_string(65536 + g) + ":";
        for (int k = 0; k < 10 && n > 0; ++k)
            group += (k ? "," : "") + Name((g * 10 + k) % n);
        group += "\n";
    }
    WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
    WriteFile(SZF_PASSWD, passwd);
    WriteFile(SZF_SHADOW, shadow, 0600);
    WriteFile(SZF_KIVOUSER, misc);
    WriteFile(SZF_SMBPASSWD, smb, 0600);
    WriteFile(SZF_APPPRIVILEGE, "");
    WriteFile(SZF_GROUP, group);
    WriteFile("/etc/TZ", "UTC0\n");
    WriteFile(SZF_SHARE_CONF, "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n");
    WriteFile("/etc/kivoinfo.conf", "codepage=\"enu\"\n");
    fs::create_directories("/tmp");
    for (const auto& e : fs::directory_iterator("/tmp"))
        if (e.path().filename().string().rfind(".db.", 0) == 0)
            fs::remove(e.path());
}

// The peer's own /etc: the same users and groups, PAM writing MD5-crypt hashes.
void PeerEtc(int n, int groups)
{
    fs::remove_all("/tmp/peer-root");
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n", shadow = "root:*:19000:0:99999:7:::\n";
    for (int i = 0; i < n; ++i) {
        const std::string u = Name(i), uid = std::to_string(1024 + i);
        passwd += u + ":x:" + uid + ":100::/var/services/homes/" + u + ":/bin/sh\n";
        shadow += u + ":$1$ab$" + std::string(22, 'h') + ":19000:0:99999:7:::\n";
    }
    std::string group = "root:x:0:\nusers:x:100:\n", gshadow = "root:*::\nusers:*::\n";
    for (int g = 0; g < groups; ++g) {
        std::string members;
        for (int k = 0; k < 10 && n > 0; ++k)
            members += (k ? "," : "") + Name((g * 10 + k) % n);
        group += "group" + std::to_string(g) + ":x:" + std::to_string(65536 + g) + ":" + members + "\n";
        gshadow += "group" + std::to_string(g) + ":!::" + members + "\n";
    }
    const std::string etc = kPeerEtc;
    WriteFile(etc + "/passwd", passwd);
    WriteFile(etc + "/shadow", shadow, 0600);
    WriteFile(etc + "/group", group);
    WriteFile(etc + "/gshadow", gshadow, 0600);
    WriteFile(etc + "/login.defs", "ENCRYPT_METHOD MD5\n");
    WriteFile(etc + "/pam.d/newusers", "password required pam_unix.so md5\n");
    WriteFile(etc + "/pam.d/usermod", "account required pam_permit.so\nauth sufficient pam_rootok.so\n");
}

// Runs a command with the peer's /etc in place of the device's.
int InPeerRoot(const std::string& cmd)
{
    return std::system(("unshare -m sh -c 'mount --make-rprivate / && mount --bind " + std::string(kPeerEtc) +
                        " /etc && " + cmd + "'")
                           .c_str());
}

int SetBatch(std::vector<char*>& olds, std::vector<PKIVOUSER>& users)
{
    PKVLIBMRESULT r = KVLIBCMResultAlloc();
    const int ret = KIVOUserSet(olds.data(), users.data(), static_cast<int>(users.size()), &r);
    KVLIBCMResultFree(r);
    return ret;
}

// n new users of one batch, as the caller hands them over.
std::vector<PKIVOUSER> NewUsers(int n)
{
    std::vector<PKIVOUSER> users;
    for (int i = 0; i < n; ++i) {
        PKIVOUSER u = nullptr;
        const std::string name = "new" + std::to_string(i), pass = "Pw-" + std::to_string(i);
        KIVOUserAlloc(&u, name.c_str(), pass.c_str(), -1, -1, "New user", "", "/bin/sh", -1, 0, "");
        users.push_back(u);
    }
    return users;
}

// Seconds the batch of these users takes on a device of ten whose caches
// are built, as on a device in use; -1 when it fails.
double TimedBatch(std::vector<PKIVOUSER>& users)
{
    Device(10, 0);
    KIVOShareDBClose(KIVOShareDBOpen());
    KIVOGroupDBClose(KIVOGroupDBOpen());
    KIVOUserDBClose(KIVOUserDBOpen());
    std::vector<char*> olds(users.size(), nullptr);
    int ret = 0;
    const double t = Seconds([&] { ret = SetBatch(olds, users); });
    if (ret != 0)
        std::fprintf(stderr, "batch of %zu: %d (0x%04X)\n", users.size(), ret, KVLIBCErrGet());
    return ret == 0 ? t : -1;
}

void FreeUsers(std::vector<PKIVOUSER>& users)
{
    for (PKIVOUSER u : users)
        KIVOUserFree(u);
    users.clear();
}

// False, with the run marked failed and both answers shown, when our batch
// (ret) or the peer's (rc) failed.
bool BothRan(benchmark::State& state, int ret, int rc)
{
    if (ret == 0 && rc == 0)
        return true;
    std::fprintf(stderr, "ours %d (0x%04X), peer %d\n", ret, KVLIBCErrGet(), rc);
    state.SkipWithError("a batch failed");
    return false;
}

void BM_UserSetPerUser3900_vs_1000(benchmark::State& state)
{
    std::vector<PKIVOUSER> small = NewUsers(1000), large = NewUsers(3900);
    double tSmall = 0, tLarge = 0;
    for (auto _ : state) {
        const double a = TimedBatch(small), b = TimedBatch(large);
        if (a < 0 || b < 0) {
            state.SkipWithError("a batch failed");
            break;
        }
        tSmall += a;
        tLarge += b;
    }
    FreeUsers(small);
    FreeUsers(large);
    const double it = static_cast<double>(state.iterations());
    state.counters["us_per_user_1000"] = 1e6 * tSmall / it / 1000;
    state.counters["us_per_user_3900"] = 1e6 * tLarge / it / 3900;
    state.counters["ratio"] = (tLarge / 3900) / (tSmall / 1000);  // goal: at most 1.2
}

// The cache files the one pass fills as ours does: one B-tree per kind of
// record (raw dbopen), the uid file with duplicate keys, every value
// scrambled with the library's tables.
class PeerCache {
public:
    PeerCache()
    {
        if (KVLIBCryptScramblerInit(KVLIB_SCRAMBLER_DB, &tables_.tables) != 0)
            return;
        kivo::FoldScrambler(tables_);
        for (const char* s : {SZ_USERDB_NAME_SUFFIX, SZ_USERDB_UID_SUFFIX, SZ_USERDB_SMB_SUFFIX, SZ_USERDB_MISC_SUFFIX,
                              SZ_USERDB_SHADOW_SUFFIX, SZ_USERDB_APPPRIV_SUFFIX}) {
            BTREEINFO info{};
            info.flags = std::string(s) == SZ_USERDB_UID_SUFFIX ? R_DUP : 0;
            const std::string path = std::string(SZ_USERDB_BASE) + s + ".peer";
            DB* db = dbopen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600, DB_BTREE, &info);
            if (!db)
                return;
            dbs_.push_back(db);
        }
    }
    ~PeerCache()
    {
        for (DB* db : dbs_)
            db->close(db);
    }
    bool ok() const { return dbs_.size() == 6; }
    enum { kName, kUid, kSmb, kMisc, kShadow, kAppPriv };
    bool Put(int file, const std::string& key, const std::string& value)
    {
        scrambled_.resize(value.size() + 1);
        kivo::Scramble(tables_, value.c_str(), value.size() + 1, scrambled_.data());
        DBT k{const_cast<char*>(key.c_str()), key.size() + 1}, v{scrambled_.data(), scrambled_.size()};
        return dbs_[file]->put(dbs_[file], &k, &v, 0) == 0;
    }
    // The sync time every file holds (4 bytes, as ours stores it).
    bool Stamp(int32_t t)
    {
        static const char kKey[] = "#KIVO@SYNC@TIME";
        scrambled_.resize(sizeof t);
        kivo::Scramble(tables_, &t, sizeof t, scrambled_.data());
        DBT k{const_cast<char*>(kKey), sizeof kKey - 1}, v{scrambled_.data(), scrambled_.size()};
        for (DB* db : dbs_)
            if (db->put(db, &k, &v, 0) != 0)
                return false;
        return true;
    }
    bool Sync()
    {
        for (DB* db : dbs_)
            if (db->sync(db, 0) != 0)
                return false;
        return true;
    }

private:
    kivo::FoldedScrambler tables_;
    std::vector<DB*> dbs_;
    std::string scrambled_;
};

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool WriteSynced(const std::string& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                    fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// The one pass by hand: the lines of the five account files of the device
// and of the n new users, each password hashed with MD5-crypt and the two
// SMB hashes in this process; each user's records put in the six cache files
// (raw dbopen), as a cache changed in place is: a time of none synced first,
// the records synced, then their time synced; each account file written to a
// temporary file and fsynced; a record naming the renames synced before them
// and removed after, with each folder synced where ours syncs it.
bool OnePass(int n)
{
    PeerCache cache;
    if (!cache.ok())
        return false;
    const char* files[] = {SZF_PASSWD, SZF_SHADOW, SZF_KIVOUSER, SZF_SMBPASSWD, SZF_APPPRIVILEGE};
    std::string text[5];
    for (int f = 0; f < 5; ++f)
        text[f] = kivo::bench::ReadText(files[f]);
    const long day = static_cast<long>(time(nullptr) / 86400);
    if (!cache.Stamp(-1) || !cache.Sync())
        return false;
    static const char kSalt[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    struct crypt_data cd {};
    auto hex = [](const unsigned char* h) {
        static const char d[] = "0123456789ABCDEF";
        std::string out;
        for (int i = 0; i < KVLIB_SMB_HASH_SIZE; ++i)
            out += {d[h[i] >> 4], d[h[i] & 15]};
        return out;
    };
    for (int i = 0; i < n; ++i) {
        const std::string name = "new" + std::to_string(i), pass = "Pw-" + std::to_string(i);
        const std::string uid = std::to_string(1034 + i);
        std::string setting = "$1$";
        for (int k = 0; k < 8; ++k)
            setting += kSalt[(i * 7 + k * 13) % 64];
        const char* hash = crypt_r(pass.c_str(), setting.c_str(), &cd);
        unsigned char lm[KVLIB_SMB_HASH_SIZE], nt[KVLIB_SMB_HASH_SIZE];
        if (!hash || *hash == '*' || KIVOEncodingSmbLMHash(pass.c_str(), lm, sizeof lm) != 0 ||
            KIVOEncodingSmbMD4Hash(pass.c_str(), nt, sizeof nt) != 0)
            return false;
        text[0] += name + ":x:" + uid + ":100:New user:/var/services/homes/" + name + ":/bin/sh\n";
        text[1] += name + ":" + hash + ":" + std::to_string(day) + ":0:99999:7:::\n";
        text[2] += name + ":0:\n";
        const std::string passwdLine = name + ":x:" + uid + ":100:New user:/var/services/homes/" + name + ":/bin/sh";
        const std::string shadowLine = name + ":" + hash + ":" + std::to_string(day) + ":0:99999:7:::";
        const std::string smbLine = name + ":" + uid + ":" + hex(lm) + ":" + hex(nt) + ":[U          ]:LCT-5F000000:";
        char uidKey[32];
        std::snprintf(uidKey, sizeof uidKey, "%016u", static_cast<unsigned>(1034 + i));
        const std::string key = Upper(name);
        if (!cache.Put(PeerCache::kName, key, passwdLine) || !cache.Put(PeerCache::kUid, uidKey, name) ||
            !cache.Put(PeerCache::kSmb, key, smbLine) || !cache.Put(PeerCache::kMisc, key, name + ":0:") ||
            !cache.Put(PeerCache::kShadow, key, shadowLine))
            return false;
        text[0] += passwdLine + "\n";
        text[1] += shadowLine + "\n";
        text[2] += name + ":0:\n";
        text[3] += smbLine + "\n";
    }
    if (!cache.Sync() || !cache.Stamp(static_cast<int32_t>(time(nullptr))) || !cache.Sync() ||
        !kivo::bench::FsyncPath("/tmp"))
        return false;
    std::string record = "change\n";
    for (int f = 0; f < 5; ++f) {
        const std::string tmp = std::string(files[f]) + ".peer";
        if (!WriteSynced(tmp, text[f]))
            return false;
        record += tmp + " " + files[f] + "\n";
    }
    const char* const kRecord = "/etc/.kivoaccounts.peer";
    if (!kivo::bench::FsyncPath("/usr/kivo/etc/private") || !WriteSynced(kRecord, record + "end\n") ||
        !kivo::bench::FsyncPath("/etc"))
        return false;
    for (int f = 0; f < 5; ++f)
        if (rename((std::string(files[f]) + ".peer").c_str(), files[f]) != 0)
            return false;
    return kivo::bench::FsyncPath("/etc") && kivo::bench::FsyncPath("/usr/kivo/etc/private") && unlink(kRecord) == 0 &&
           kivo::bench::FsyncPath("/etc");
}

void BM_UserSetCreate1000_vs_OnePass(benchmark::State& state)
{
    const int n = 1000;
    std::vector<PKIVOUSER> users = NewUsers(n);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        const double o = TimedBatch(users);
        Device(10, 0);
        bool ok = false;
        const double p = Seconds([&] { ok = OnePass(n); });
        if (o < 0 || !ok) {
            state.SkipWithError("a batch failed");
            break;
        }
        ours += o;
        peer += p;
    }
    FreeUsers(users);
    MeanTimes(state, 1e3, "kivo_ms", ours, "one_pass_ms", peer);
    state.counters["ratio"] = ours / peer;  // goal: at most 1.3
}

void BM_UserSetCreate1000_vs_AdminTool_newusers(benchmark::State& state)
{
    const int n = 1000;
    std::string input;
    for (int i = 0; i < n; ++i)
        input += "new" + std::to_string(i) + ":Pw-" + std::to_string(i) + ":::New user:/nonexistent:/bin/sh\n";
    WriteFile("/tmp/newusers.in", input, 0600);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Device(10, 0);
        PeerEtc(10, 0);
        std::vector<char*> olds(n, nullptr);
        std::vector<PKIVOUSER> users = NewUsers(n);
        state.ResumeTiming();
        int ret = 0;
        ours += Seconds([&] { ret = SetBatch(olds, users); });
        int rc = 0;
        peer += Seconds([&] { rc = InPeerRoot("newusers < /tmp/newusers.in"); });
        FreeUsers(users);
        if (!BothRan(state, ret, rc))
            return;
    }
    MeanTimes(state, 1e3, "kivo_ms", ours, "newusers_ms", peer);
    // What an administrator has at hand, not the same work: PAM rewrites the
    // whole shadow file for every user. Shown, with no goal.
    state.counters["ratio_admin_tool"] = ours / peer;
}

void BM_UserSetRename100_vs_usermod(benchmark::State& state)
{
    const int n = 1000, renames = 100;
    std::string conf = "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n";
    for (int s = 0; s < 1000; ++s)
        conf += "[share" + std::to_string(s) + "]\n\tpath=/volume1/share" + std::to_string(s) +
                "\n\tguest ok=no\n\twriteable=no\n\twrite list=" + Name(s % n) + "," + Name((s + 1) % n) +
                ",@group1\n\tread list=" + Name((s + 500) % n) + "\n";
    std::string cmds;
    for (int i = 0; i < renames; ++i)
        cmds += std::string(i ? " && " : "") + "usermod -l renamed" + std::to_string(i) + " " + Name(i * 7 + 3);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Device(n, 1000);
        WriteFile(SZF_SHARE_CONF, conf);
        PeerEtc(n, 1000);
        // The caches exist before the batch, as on a device in use.
        KIVOShareDBClose(KIVOShareDBOpen());
        KIVOGroupDBClose(KIVOGroupDBOpen());
        KIVOUserDBClose(KIVOUserDBOpen());
        std::vector<std::string> oldNames;
        std::vector<char*> olds;
        std::vector<PKIVOUSER> users;
        for (int i = 0; i < renames; ++i)
            oldNames.push_back(Name(i * 7 + 3));
        for (int i = 0; i < renames; ++i) {
            PKIVOUSER u = nullptr;
            const std::string name = "renamed" + std::to_string(i);
            KIVOUserAlloc(&u, name.c_str(), "", -1, -1, "", "", "/bin/sh", -1, 0, "");
            u->szPasswd = nullptr;
            users.push_back(u);
            olds.push_back(oldNames[i].data());
        }
        state.ResumeTiming();
        int ret = 0;
        ours += Seconds([&] { ret = SetBatch(olds, users); });
        int rc = 0;
        peer += Seconds([&] { rc = InPeerRoot(cmds); });
        FreeUsers(users);
        if (!BothRan(state, ret, rc))
            return;
    }
    MeanTimes(state, 1e3, "kivo_ms", ours, "usermod_ms", peer);
    state.counters["ratio"] = ours / peer;  // reported; ours also rewrites the 1,000 shares
}

}  // namespace

BENCHMARK(BM_UserSetCreate1000_vs_AdminTool_newusers)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserSetCreate1000_vs_OnePass)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserSetPerUser3900_vs_1000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserSetRename100_vs_usermod)->Iterations(3)->Unit(benchmark::kMillisecond);
