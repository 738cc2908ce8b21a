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
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/bdb_walk.h"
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

// The local users of the uid file in its order, and the lines the name-keyed
// files hold for them. Each file is walked once in its own key order; the
// lines are then put in uid order.
class UserLines {
public:
    enum { kNameFiles = kPriv };  // passwd, shadow, misc and smb, by name

    UserLines() = default;
    UserLines(const UserLines &) = delete;
    UserLines &operator=(const UserLines &) = delete;
    // The shadow and SMB hashes do not outlive the dump in memory.
    ~UserLines()
    {
        for (int f : {kShadow, kSmb})
            explicit_bzero(text_[f].data(), text_[f].size());
    }

    // The uid walk: -1 when it failed or found no one.
    int ReadUids(PKVLIBBDB pUid)
    {
        std::vector<std::pair<uint32_t, uint32_t>> spans;  // of each record's name in names_
        size_t records = 0;
        const int r = kivo::bdb::WalkRecords(pUid, [&](std::string_view, std::string_view value) {
            ++records;
            const std::string name(value.data(), strnlen(value.data(), value.size()));
            if (KIVOUserNameKind(name.c_str()) == KIVO_USER_LOCAL) {
                spans.emplace_back(static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(name.size()));
                names_ += name;
            }
            return true;
        });
        if (r != 0 || records == 0)
            return -1;
        // A name the uid file holds twice is written twice, from one slot.
        for (const auto &[at, len] : spans) {
            const auto [it, added] =
                slotOf_.emplace(std::string_view(names_).substr(at, len), static_cast<uint32_t>(slotName_.size()));
            if (added)
                slotName_.push_back(it->first);
            order_.push_back(it->second);
        }
        for (auto &l : line_)
            l.assign(slotName_.size(), Span{kNone, 0});
        at_.assign(slotName_.size(), kNone);
        return 0;
    }

    // A name-keyed file's walk: false when it stopped before the end, when
    // lines would be lost. cbHint: about the bytes its lines take (the old
    // file's size), so that they are seldom moved.
    bool ReadFile(int f, PKVLIBBDB pDb, size_t cbHint)
    {
        std::string &text = text_[f];
        text.reserve(cbHint + cbHint / 8 + 4096);
        next_ = 0;
        const int r = kivo::bdb::WalkRecords(pDb, [&](std::string_view key, std::string_view value) {
            // The keys are the names with their NUL.
            if (key.empty() || key.back() != '\0')
                return true;
            key.remove_suffix(1);
            if (const uint32_t slot = SlotOf(key); slot != kNone) {
                value = value.substr(0, strnlen(value.data(), value.size()));
                line_[f][slot] = Span{static_cast<uint32_t>(text.size()), static_cast<uint32_t>(value.size() + 1)};
                Append(text, value);
                text += '\n';
            }
            return true;
        });
        recorded_ = true;
        return r == 0;
    }

    // Writes file f's lines in uid order, after what rw holds already.
    bool Write(int f, kivo::FileRewrite &rw)
    {
        constexpr size_t kChunk = 64 * 1024;
        std::string chunk;
        kivo::ScopeExit wipe([&chunk] { explicit_bzero(chunk.data(), chunk.capacity()); });
        chunk.reserve(kChunk);
        for (uint32_t slot : order_) {
            const Span s = line_[f][slot];
            if (s.at == kNone) {
                if (f == kPasswd || f == kShadow)
                    KIVO_LOG(LOG_ERR, "KVLIBCBdbGet(pUserDb->%s) [%.*s] failed. kivoerr=0x%04X",
                             f == kPasswd ? "pPWDName" : "pPWDShadow", static_cast<int>(slotName_[slot].size()),
                             slotName_[slot].data(), ERR_NOT_FOUND);
                continue;
            }
            if (chunk.size() + s.len > kChunk) {
                if (!rw.Write(chunk))
                    return false;
                chunk.clear();
            }
            chunk.append(text_[f], s.at, s.len);
        }
        return rw.Write(chunk);
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Span {
        uint32_t at, len;
    };

    // The files of one user set hold the same names in the same order: the
    // name after the last one found, in the first file walked, is tried
    // first, so a file that lacks some of them stays on the quick path.
    uint32_t SlotOf(std::string_view name)
    {
        if (next_ < seen_.size()) {
            const uint32_t guess = seen_[next_];
            if (guess != kNone && slotName_[guess] == name) {
                ++next_;
                return guess;
            }
        }
        const auto it = slotOf_.find(name);
        const uint32_t slot = it == slotOf_.end() ? kNone : it->second;
        if (!recorded_) {
            if (slot != kNone)
                at_[slot] = static_cast<uint32_t>(seen_.size());
            seen_.push_back(slot);
            next_ = seen_.size();
        } else if (slot != kNone && at_[slot] != kNone) {
            next_ = at_[slot] + 1;
        }
        return slot;
    }

    // Appends without leaving the bytes so far in freed memory.
    static void Append(std::string &s, std::string_view v)
    {
        if (s.size() + v.size() + 1 > s.capacity()) {
            std::string grown;
            grown.reserve(std::max(2 * s.capacity(), s.size() + v.size() + 1));
            grown.assign(s);
            explicit_bzero(s.data(), s.size());
            s.swap(grown);
        }
        s.append(v);
    }

    std::string names_;
    std::unordered_map<std::string_view, uint32_t> slotOf_;
    std::vector<std::string_view> slotName_;
    std::vector<uint32_t> order_;  // the slot of each local uid record
    std::vector<uint32_t> seen_;   // the slot of each record of the first file walked
    std::vector<uint32_t> at_;     // each slot's place in seen_
    size_t next_ = 0;              // the place in seen_ tried next
    bool recorded_ = false;        // seen_ is whole

    std::vector<Span> line_[kNameFiles];
    std::string text_[kNameFiles];
};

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

// Each new file's write to disk is started as soon as its last line is in,
// before the next file is read from the cache: the disk takes them while the
// cache is read and put out, and Sync then only waits. *pSame: the new file
// holds the old one's bytes.
int Finish(kivo::FileRewrite &rw, bool *pSame)
{
    *pSame = rw.Same();
    return rw.WriteBack() == 0 ? 0 : Failed(rw);
}

int WriteUsers(PKIVOUSERDB pDb, kivo::FileRewrite (&rw)[kFiles], const Like (&like)[kFiles], bool (&bSame)[kFiles])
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

    UserLines users;
    if (users.ReadUids(pDb->pPWDUID) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbCursorGet() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    const PKVLIBBDB byName[UserLines::kNameFiles] = {pDb->pPWDName, pDb->pPWDShadow, pDb->pPWDKivoser, pDb->pPWDSMB};
    for (int f = 0; f < UserLines::kNameFiles; ++f) {
        const size_t cbOld = like[f].bOld ? static_cast<size_t>(like[f].st.st_size) : 0;
        if (!users.ReadFile(f, byName[f], cbOld)) {
            KIVO_LOG(LOG_ERR, "KVLIBCBdbCursorGet() failed! kivoerr=0x%04X", KVLIBCErrGet());
            KVLIBC_ERR_SET(ERR_USER_CURSOR);
            return -1;
        }
        if (!users.Write(f, rw[f]) || Finish(rw[f], &bSame[f]) != 0)
            return -1;
    }
    if (USERIPrivilegeDumpAll(pDb->pPWDAppPriv, rw[kPriv].Stream()) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbCursorGet() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    return Finish(rw[kPriv], &bSame[kPriv]);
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
    // The cache is out before the new files are waited for: a kill before
    // the renames leaves it rebuilt from the old files all the same, since
    // its sync time is none of theirs. The temporary files not staged are
    // removed by the rewrites' destructors.
    if (BeginAll(rw, like) != 0 || WriteUsers(pDb, rw, like, bSame) != 0 ||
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
