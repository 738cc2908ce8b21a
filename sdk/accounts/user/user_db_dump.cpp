#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace {

enum { kPasswd = 0, kShadow, kMisc, kSmb, kPriv, kFiles };

struct Target {
    const char *szPath;
    bool bSecret;  // never readable by others, not even for a moment
};
const Target kTargets[kFiles] = {{SZF_PASSWD, false},
                                 {SZF_SHADOW, true},
                                 {SZF_KIVOUSER, false},
                                 {SZF_SMBPASSWD, true},
                                 {SZF_APPPRIVILEGE, false}};

// The owner and mode each new file takes: the old file's, without any bit
// for others on the secret ones.
struct Like {
    struct stat st;
    bool bOld;
    mode_t newMode;
    const struct stat *Old() const { return bOld ? &st : nullptr; }
};

int BeginAll(kivo::FileRewrite (&rw)[kFiles], Like (&like)[kFiles])
{
    for (int i = 0; i < kFiles; ++i) {
        like[i].bOld = stat(kTargets[i].szPath, &like[i].st) == 0;
        like[i].newMode = kTargets[i].bSecret ? 0600 : 0644;
        if (like[i].bOld && kTargets[i].bSecret)
            like[i].st.st_mode &= ~static_cast<mode_t>(07);
        if (rw[i].Begin(kTargets[i].szPath, like[i].Old(), like[i].newMode) != 0) {
            KIVO_LOG(LOG_ERR, "fail to open file[%s]", kTargets[i].szPath);
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
    }
    return 0;
}

void Line(kivo::FileRewrite &rw, const std::string &s)
{
    std::fwrite(s.data(), 1, s.size(), rw.Stream());
    std::fputc('\n', rw.Stream());
}

// Every record of a cache file, by key. The dump reads each file once in key
// order rather than looking every user up in uid order: far fewer tree
// searches for the same lines.
class Records {
public:
    explicit Records(PKVLIBBDB pDb)
    {
        if (!pDb || KVLIBCBdbCursorSetType(pDb, KVLIBBDB_CURSOR_FIRST) != 0)
            return;
        void *pKey = nullptr, *pData = nullptr;
        size_t cbKey = 0, cbData = 0;
        while ((KVLIBCBdbCursorGet(pDb, 1, &pKey, &cbKey, &pData, &cbData)) == 0) {
            KVLIBCBdbCursorSetType(pDb, KVLIBBDB_CURSOR_NEXT);
            recs_.emplace_back(std::string(static_cast<char *>(pKey), cbKey),
                               std::string(static_cast<char *>(pData), strnlen(static_cast<char *>(pData), cbData)));
            explicit_bzero(pData, cbData);
        }
        KVLIBCBdbFree(pKey);
        KVLIBCBdbFree(pData);
        ok_ = KVLIBCErrGet() == ERR_DB_CURSOR_END;
        // The walk gives them in the tree's byte order already.
        if (!std::is_sorted(recs_.begin(), recs_.end()))
            std::sort(recs_.begin(), recs_.end());
    }
    Records(const Records &) = delete;
    Records &operator=(const Records &) = delete;
    // Hashes of the shadow and SMB files do not outlive the dump in memory.
    ~Records()
    {
        for (auto &kv : recs_)
            explicit_bzero(kv.second.data(), kv.second.size());
    }
    // False when the walk stopped before the end: lines would be lost.
    bool Whole() const { return ok_; }
    // *pAt: where the key was found, and where it is looked for first. The
    // files of one user set hold the same names, each at the same place.
    const std::string *Find(const std::string &key, size_t *pAt) const
    {
        if (*pAt < recs_.size() && recs_[*pAt].first == key)
            return &recs_[*pAt].second;
        auto it = std::lower_bound(recs_.begin(), recs_.end(), key,
                                   [](const auto &rec, const std::string &k) { return rec.first < k; });
        if (it == recs_.end() || it->first != key)
            return nullptr;
        *pAt = static_cast<size_t>(it - recs_.begin());
        return &it->second;
    }

private:
    std::vector<std::pair<std::string, std::string>> recs_;
    bool ok_ = false;
};

int WriteUsers(PKIVOUSERDB pDb, kivo::FileRewrite (&rw)[kFiles])
{
    void *p = nullptr;
    size_t cb = 0;
    int32_t currentUid = 0;
    if (KVLIBCBdbGet(pDb->pPWDUID, SZK_USERDB_CURRENT_UID, sizeof SZK_USERDB_CURRENT_UID - 1, &p, &cb) != 0 ||
        cb != sizeof currentUid) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbGet() failed, kivoerr=0x%04X", KVLIBCErrGet());
        KVLIBCBdbFree(p);
        return -1;
    }
    std::memcpy(&currentUid, p, sizeof currentUid);
    KVLIBCBdbFree(p);
    std::fprintf(rw[kMisc].Stream(), "#$%s$%d$\n", SZ_UID_INDEX_MARK, currentUid);
    std::fprintf(rw[kMisc].Stream(), "%s\n", "# record user misc, format \"user_name:user_privilege:user_mail\"");

    if (KVLIBCBdbCursorSetType(pDb->pPWDUID, KVLIBBDB_CURSOR_FIRST) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbCursorSetType() failed, kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    // The uid walk owns the uid file's cursor; the other files are read first.
    const Records names(pDb->pPWDName), shadows(pDb->pPWDShadow), miscs(pDb->pPWDKivoser), smbs(pDb->pPWDSMB);
    for (const Records *r : {&names, &shadows, &miscs, &smbs}) {
        if (!r->Whole()) {
            KIVO_LOG(LOG_ERR, "KVLIBCBdbCursorGet() failed! kivoerr=0x%04X", KVLIBCErrGet());
            KVLIBC_ERR_SET(ERR_USER_CURSOR);
            return -1;
        }
    }
    void *pKey = nullptr, *pData = nullptr;
    size_t cbKey = 0, cbData = 0;
    bool first = true;
    while (KVLIBCBdbCursorGet(pDb->pPWDUID, 1, &pKey, &cbKey, &pData, &cbData) == 0) {
        if (first && KVLIBCBdbCursorSetType(pDb->pPWDUID, KVLIBBDB_CURSOR_NEXT) != 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCBdbCursorSetType() failed. kivoerr=0x%04X", KVLIBCErrGet());
            KVLIBCBdbFree(pKey);
            KVLIBCBdbFree(pData);
            return -1;
        }
        first = false;
        const std::string name(static_cast<char *>(pData), strnlen(static_cast<char *>(pData), cbData));
        if (KIVOUserNameKind(name.c_str()) != KIVO_USER_LOCAL)
            continue;
        const std::string key(name.c_str(), name.size() + 1);
        size_t at = static_cast<size_t>(-1);
        if (const std::string *v = names.Find(key, &at))
            Line(rw[kPasswd], *v);
        else
            KIVO_LOG(LOG_ERR, "KVLIBCBdbGet(pUserDb->pPWDName) [%s] failed. kivoerr=0x%04X", name.c_str(),
                     ERR_NOT_FOUND);
        if (const std::string *v = shadows.Find(key, &at))
            Line(rw[kShadow], *v);
        else
            KIVO_LOG(LOG_ERR, "KVLIBCBdbGet(pUserDb->pPWDShadow) [%s] failed. kivoerr=0x%04X", name.c_str(),
                     ERR_NOT_FOUND);
        if (const std::string *v = miscs.Find(key, &at))
            Line(rw[kMisc], *v);
        if (const std::string *v = smbs.Find(key, &at))
            Line(rw[kSmb], *v);
    }
    KVLIBCBdbFree(pKey);
    KVLIBCBdbFree(pData);
    if (first) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbCursorGet() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    USERIPrivilegeDumpAll(pDb->pPWDAppPriv, rw[kPriv].Stream());
    return 0;
}

int Failed(const kivo::FileRewrite &f)
{
    errno = f.LastErrno();
    if (f.LastErrno() == ENOSPC) {
        KIVO_LOG(LOG_ERR, "fflush failed!! errno=%d/%m", ENOSPC);
        KVLIBC_ERR_SET(ERR_NO_SPACE);
    } else {
        KIVO_LOG(LOG_ERR, "fsync() failed!! errno=%d/%m", f.LastErrno());
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
    }
    return -1;
}

// All the new files' writes are started before any is waited for, and the
// cache goes out meanwhile: the disk takes them together, not one by one.
int WriteBackAll(kivo::FileRewrite (&rw)[kFiles])
{
    for (auto &f : rw)
        if (f.WriteBack() != 0)
            return Failed(f);
    return 0;
}

int SyncAll(kivo::FileRewrite (&rw)[kFiles])
{
    for (auto &f : rw)
        if (f.Sync() != 0)
            return Failed(f);
    return 0;
}

std::string ReadAll(const std::string &path)
{
    std::string text;
    kivo::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0)
        return text;
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (true) {
        if (got == text.size())
            text.resize(got + 4096);  // grown since the stat
        const ssize_t n = read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    return text;
}

// The lines of the old file whose user the new one no longer has: lines of
// "name:..." (a '#' line names no one).
std::string Leaving(const std::string &oldText, const std::string &newText)
{
    // The usual dump writes the lines the file already holds.
    if (oldText == newText)
        return {};
    const auto eachLine = [](std::string_view text, const auto &fn) {
        for (size_t at = 0; at < text.size();) {
            const size_t nl = text.find('\n', at);
            const std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
            at = nl == std::string_view::npos ? text.size() : nl + 1;
            if (!line.empty() && line[0] != '#')
                fn(line);
        }
    };
    const auto nameOf = [](std::string_view line) { return line.substr(0, line.find(':')); };
    std::unordered_set<std::string_view> names;
    eachLine(newText, [&](std::string_view line) { names.insert(nameOf(line)); });
    std::string gone;
    eachLine(oldText, [&](std::string_view line) {
        if (!names.count(nameOf(line))) {
            gone += line;
            gone += '\n';
        }
    });
    return gone;
}

// Where each file goes among the renames of the change.
int Place(int i)
{
    return i == kPriv ? 0 : i == kSmb ? 1 : i == kShadow ? 2 : 3;
}

// USERIRenameTempFiles, as one change: the files of each user go before
// passwd; one that loses users goes first as the new file with the lost
// users' old lines still in it, and then, after passwd, as it ends. Every
// file is synced before any is staged, so that a failure stages nothing.
// bSame: the new file holds the old one's bytes.
int StageAll(kivo::FileRewrite (&rw)[kFiles], const Like (&like)[kFiles], const bool (&bSame)[kFiles])
{
    kivo::FileRewrite both[kFiles];
    bool bTwice[kFiles] = {};
    for (int i : {kPriv, kSmb, kShadow, kMisc}) {
        if (bSame[i])
            continue;  // the usual dump: no one leaves a file written as it was
        const std::string now = ReadAll(rw[i].TempPath());
        const std::string gone = Leaving(ReadAll(kTargets[i].szPath), now);
        if (gone.empty())
            continue;
        bTwice[i] = true;
        if (both[i].Begin(kTargets[i].szPath, like[i].Old(), like[i].newMode) != 0 || !both[i].Write(now) ||
            !both[i].Write(gone) || both[i].Sync() != 0) {
            KIVO_LOG(LOG_ERR, "fail to write file[%s]", kTargets[i].szPath);
            return -1;
        }
    }
    for (int i : {kPriv, kSmb, kShadow, kMisc}) {
        if (bTwice[i]) {
            kivo::accounts::CommitFile(both[i], kivo::accounts::kRankUserFirst + Place(i));
            kivo::accounts::CommitFile(rw[i], kivo::accounts::kRankUserLast + Place(i));
        } else {
            kivo::accounts::CommitFile(rw[i], kivo::accounts::kRankUserFirst + Place(i));
        }
    }
    return kivo::accounts::CommitFile(rw[kPasswd], kivo::accounts::kRankPasswd);
}

}  // namespace

extern "C" int KIVOUserDBDump(PKIVOUSERDB pDb)
{
    if (!pDb || !pDb->pPWDUID || !pDb->pPWDName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::vector<PKVLIBBDB> files;
    for (int s = 0; s < kivo::user::kSlots; ++s)
        files.push_back(kivo::user::SlotOf(pDb, kivo::user::Slot(s)));
    // Within a user set the files join its change; alone, the dump is one.
    kivo::accounts::Change change;
    kivo::FileRewrite rw[kFiles];
    Like like[kFiles];
    const char *targets[kFiles];
    for (int i = 0; i < kFiles; ++i)
        targets[i] = kTargets[i].szPath;
    bool bSame[kFiles] = {};
    const auto same = [&] {
        for (int i = 0; i < kFiles; ++i)
            bSame[i] = rw[i].Same();
        return true;
    };
    // The cache is out before the new files are waited for: a kill before
    // the renames leaves it rebuilt from the old files all the same, since
    // its sync time is none of theirs. The temporary files not staged are
    // removed by the rewrites' destructors.
    if (BeginAll(rw, like) != 0 || WriteUsers(pDb, rw) != 0 || !same() || WriteBackAll(rw) != 0 ||
        !kivo::accounts::WriteOutCache(files, rw, targets, kFiles) || SyncAll(rw) != 0 ||
        StageAll(rw, like, bSame) != 0 || change.Commit() != 0) {
        kivo::accounts::ForgetSyncTimes(files);
        return -1;
    }
    if (UserDbConfSyncTimeSet(pDb) != 0) {
        KIVO_LOG(LOG_ERR, "UserDbConfSyncTimeSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    return 0;
}
