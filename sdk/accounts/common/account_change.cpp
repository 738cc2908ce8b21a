#include "kivo_cxx/account_change.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <csignal>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kivo_cxx/err_state.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/no_throw.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/rewrite_tag.h"
#include "kivo_netbkp.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_lock.h"

#include "internal.h"

namespace kivo::accounts {

pid_t TaggedPidOf(std::string_view rest)
{
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || rest.size() - dot - 1 != 6)
        return 0;
    long long pid = 0;
    for (char c : rest.substr(0, dot)) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || pid > 4194304)
            return 0;
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dot + 1))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return 0;
    return static_cast<pid_t>(pid);
}

namespace {

constexpr unsigned kAccountLocks = KVLIB_LOCK_PW | KVLIB_LOCK_GR | KVLIB_LOCK_SMB;
constexpr const char* kRecordHead = "kivo account change 1";

// What a staged copy replaces: the file as it stood when the record was
// written (absent, or its device, inode and size). A file someone else
// replaced meanwhile is never overwritten by a stale copy.
struct Identity {
    bool present = false;
    unsigned long long dev = 0, ino = 0;
    long long size = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const std::string& path)
{
    struct stat st;
    Identity id;
    if (lstat(path.c_str(), &st) == 0) {
        id.present = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
    }
    return id;
}

struct Staged {
    std::string temp, final;
    int rank = 0;
    size_t seq = 0;
    Identity before;
};

// A folder step or the network-backup account, in the words of the record.
using Step = std::vector<std::string>;

struct State {
    int depth = 0;
    bool finishing = false;
    size_t seq = 0;
    std::vector<Staged> files;
    std::vector<Step> steps;
};

State& Current()
{
    static State s;
    return s;
}

// The network-backup steps hold the account's secret: cleared before they go.
void Wipe(std::vector<Step>& steps)
{
    for (Step& step : steps)
        for (std::string& f : step)
            explicit_bzero(f.data(), f.size());
    steps.clear();
}

void DropStaged(State& s)
{
    for (const Staged& f : s.files)
        unlink(f.temp.c_str());
    s.files.clear();
    Wipe(s.steps);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

constexpr std::string_view kStagedMark = ".staged.";

// "<file>.staged.<pid>": the tag of the new copies (and the record's own
// temporary file) of an open change, which no other writer uses, so that
// those of a process killed before its record can be told from the rest.
std::string StagedTag()
{
    return std::string(kStagedMark) + std::to_string(getpid());
}

// The writer's pid of "<file>.staged.<pid>.XXXXXX", or 0 when the name is
// no such copy's.
pid_t StagerOf(std::string_view name)
{
    const size_t mark = name.rfind(kStagedMark);
    if (mark == std::string_view::npos || mark == 0)
        return 0;
    return TaggedPidOf(name.substr(mark + kStagedMark.size()));
}

// A process killed before its record leaves its staged copies; the next
// change that stages in the same folder removes those of writers now gone
// (no record names them: a record is finished before any new change).
void RemoveOrphanedCopies(const std::string& folder)
{
    UniqueFd dirFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* d = dirFd ? fdopendir(dirFd.get()) : nullptr;
    if (!d)
        return;
    const int fd = dirFd.release();
    std::vector<std::string> gone;
    while (const struct dirent* e = readdir(d)) {
        const pid_t pid = StagerOf(e->d_name);
        struct stat st;
        if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH ||
            fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
            continue;
        gone.push_back(e->d_name);
    }
    for (const std::string& g : gone)
        unlinkat(fd, g.c_str(), 0);
    closedir(d);
}

void SyncFolders(const std::set<std::string>& folders)
{
    // "/." follows a linked folder to the folder itself.
    for (const std::string& f : folders)
        if (SyncPath((f + "/.").c_str()) != 0)
            KIVO_LOG(LOG_ERR, "fsync(%s) failed. errno=%d/%m", f.c_str(), errno);
}

// The change is over once its record is gone from disk: a record a power
// cut brought back would have its steps run a second time.
void DropRecord()
{
    if (unlink(kChangeRecord) == 0)
        SyncFolders({FolderOf(kChangeRecord)});
}

// Fields of the record: every byte that is no printable ASCII, '%' and a
// lone "-" (which stands for none) are written %XX.
std::string Escape(const std::string& s)
{
    if (s == "-")
        return "%2D";
    std::string out;
    for (unsigned char c : s) {
        if (c <= ' ' || c >= 0x7F || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool Unescape(const std::string& s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
            return false;
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

bool Digits(const std::string& s)
{
    return !s.empty() && s.size() < 20 &&
           std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

unsigned long Number(const std::string& s)
{
    return std::strtoul(s.c_str(), nullptr, 10);
}

std::string Line(const std::vector<std::string>& fields)
{
    std::string line;
    for (const std::string& f : fields)
        line += (line.empty() ? "" : " ") + f;
    return line + "\n";
}

std::string RecordText(const std::vector<Staged>& files, const std::vector<Step>& steps)
{
    std::string text = std::string(kRecordHead) + "\n";
    for (const Staged& f : files) {
        std::vector<std::string> l = {"file", Escape(f.temp), Escape(f.final)};
        if (f.before.present) {
            l.push_back(std::to_string(f.before.dev));
            l.push_back(std::to_string(f.before.ino));
            l.push_back(std::to_string(f.before.size));
        } else {
            l.insert(l.end(), {"-", "-", "-"});
        }
        text += Line(l);
    }
    for (const Step& step : steps) {
        std::vector<std::string> l = {step[0]};
        for (size_t i = 1; i < step.size(); ++i)
            l.push_back(Escape(step[i]));
        text += Line(l);
    }
    return text + "end\n";
}

bool ParseRecord(const std::string& text, std::vector<Staged>& files, std::vector<Step>& steps)
{
    std::vector<std::vector<std::string>> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            return false;  // every line of a whole record ends
        std::vector<std::string> f;
        const std::string line = text.substr(at, nl - at);
        for (size_t p = 0; p <= line.size();) {
            const size_t sp = line.find(' ', p);
            f.push_back(line.substr(p, sp == std::string::npos ? std::string::npos : sp - p));
            p = sp == std::string::npos ? line.size() + 1 : sp + 1;
        }
        lines.push_back(std::move(f));
        at = nl + 1;
    }
    if (lines.size() < 2 || Line(lines.front()) != std::string(kRecordHead) + "\n" || lines.back() != Step{"end"})
        return false;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string>& l = lines[i];
        if (l[0] == "file") {
            Staged s;
            if (l.size() != 6 || !Unescape(l[1], s.temp) || !Unescape(l[2], s.final))
                return false;
            if (l[3] != "-") {
                if (!Digits(l[3]) || !Digits(l[4]) || !Digits(l[5]))
                    return false;
                s.before.present = true;
                s.before.dev = std::strtoull(l[3].c_str(), nullptr, 10);
                s.before.ino = std::strtoull(l[4].c_str(), nullptr, 10);
                s.before.size = std::strtoll(l[5].c_str(), nullptr, 10);
            }
            files.push_back(std::move(s));
            continue;
        }
        Step step = {l[0]};
        for (size_t k = 1; k < l.size(); ++k) {
            std::string v;
            if (!Unescape(l[k], v))
                return false;
            step.push_back(std::move(v));
        }
        const size_t want = step[0] == "move" ? 4 : step[0] == "home" ? 4 : step[0] == "netbackup" ? 5 : 0;
        if (want == 0 || step.size() != want || (step[0] == "home" && (!Digits(step[2]) || !Digits(step[3]))) ||
            (step[0] == "netbackup" && !Digits(step[1])))
            return false;
        steps.push_back(std::move(step));
    }
    return true;
}

// The folder steps, each of which finds its own work done. The exit status
// of the move, or -1 (0x3A00) when refused.
int RunMove(const std::string& from, const std::string& to, bool bForce, bool bAgain)
{
    struct stat src {}, dst {};
    if (bAgain && lstat(from.c_str(), &src) != 0)
        return 0;  // moved before the kill
    if (lstat(to.c_str(), &dst) == 0 &&
        !(lstat(from.c_str(), &src) == 0 && src.st_dev == dst.st_dev && src.st_ino == dst.st_ino)) {
        KVLIBC_ERR_SET(ERR_MOVE_FAILED);
        return -1;
    }
    return bForce ? KVLIBCExec("/bin/mv", "-f", from.c_str(), to.c_str(), nullptr)
                  : KVLIBCExec("/bin/mv", from.c_str(), to.c_str(), nullptr, nullptr);
}

// 0 made or handed over, 1 left to its owner, -1 not made.
int RunHome(const std::string& path, uid_t uid, gid_t gid, const std::set<std::string>& held)
{
    if (held.count(path)) {
        KIVO_LOG(LOG_ERR, "home folder %s is still another user's, not handed over.", path.c_str());
        return 1;
    }
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        KIVO_LOG(LOG_ERR, "mkdir user home folder failed. errno:%d, message:%m", errno);
        return -1;
    }
    // Handed over by its descriptor: a link planted in its place must not
    // give the user what it points to.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd && fstat(fd.get(), &st) == 0 && st.st_uid != uid && st.st_uid != 0) {
        KIVO_LOG(LOG_ERR, "home folder %s belongs to uid %u, not handed over.", path.c_str(),
                 static_cast<unsigned>(st.st_uid));
        return 1;
    }
    if (!fd || fchown(fd.get(), uid, gid) != 0)
        KIVO_LOG(LOG_ERR, "chown user home folder failed.");
    return 0;
}

const char* OrNull(const std::string& s)
{
    return s.empty() ? nullptr : s.c_str();
}

// Again after a kill, an addition or a rename becomes "this name with this
// secret" and the old name's removal: both hold however far the first run
// got.
int RunNetBackup(int op, const std::string& oldName, const std::string& newName, const std::string& secret,
                 bool bAgain)
{
    if (!bAgain || op == KIVO_NETBKP_OP_REMOVE || (op == KIVO_NETBKP_OP_MODIFY && oldName == newName))
        return KIVONetBackupSetServerPasswd(OrNull(oldName), OrNull(newName), OrNull(secret), op);
    int r = 0;
    if (op == KIVO_NETBKP_OP_MODIFY && KIVONetBackupSetServerPasswd(oldName.c_str(), nullptr, nullptr,
                                                                    KIVO_NETBKP_OP_REMOVE) != 0)
        r = -1;
    if (KIVONetBackupSetServerPasswd(newName.c_str(), newName.c_str(), secret.c_str(), KIVO_NETBKP_OP_MODIFY) != 0)
        r = -1;
    return r;
}

// The renames in their order, then the steps. bAgain: after a kill, when
// any of it may have been done. The first rename that fails stops it all
// (-1, 0x2800): every state the order passes through is one readers can
// live with, and the rest is left for another try. A file replaced by
// someone else gives the rest up (1). *pnRenamed: the renames made.
int Apply(const std::vector<Staged>& files, const std::vector<Step>& steps, bool bAgain, int* pnRenamed)
{
    *pnRenamed = 0;
    std::set<std::string> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        const Staged& f = files[i];
        struct stat st;
        if (lstat(f.temp.c_str(), &st) != 0)
            continue;  // in place already
        if (IdentityOf(f.final) != f.before) {
            // Someone else replaced it after a kill: its stale copy must not
            // undo that, and what follows it in the order would not fit.
            KIVO_LOG(LOG_ERR, "%s was replaced meanwhile: the account change is given up from there.",
                     f.final.c_str());
            for (size_t j = i; j < files.size(); ++j)
                unlink(files[j].temp.c_str());
            SyncFolders(folders);
            return 1;
        }
        if (rename(f.temp.c_str(), f.final.c_str()) != 0) {
            KIVO_LOG(LOG_WARNING, "rename %s file failed! errno=%d/%m", f.temp.c_str(), errno);
            SyncFolders(folders);
            KVLIBC_ERR_SET(ERR_RENAME_FAILED);
            return -1;
        }
        ++*pnRenamed;
        folders.insert(FolderOf(f.final));
    }
    SyncFolders(folders);
    folders.clear();
    // A folder a rename could not take away stays its user's: a new user
    // of that name is not given it.
    std::set<std::string> held;
    bool homesStopped = false;
    for (const Step& s : steps) {
        if (s[0] == "move") {
            if (RunMove(s[2], s[3], s[1] == "-f", bAgain) != 0) {
                KIVO_LOG(LOG_ERR, "cmd failed:%s.", ("/bin/mv " + s[2] + " " + s[3]).c_str());
                held.insert(s[2]);
            }
            folders.insert(FolderOf(s[3]));
        } else if (s[0] == "home") {
            if (homesStopped)
                continue;
            homesStopped =
                RunHome(s[1], static_cast<uid_t>(Number(s[2])), static_cast<gid_t>(Number(s[3])), held) < 0;
            folders.insert(FolderOf(s[1]));
        } else if (RunNetBackup(static_cast<int>(Number(s[1])), s[2], s[3], s[4], bAgain) != 0) {
            KIVO_LOG(LOG_ERR, "KIVONetBackupSetServerPasswd() failed");
        }
    }
    SyncFolders(folders);
    return 0;
}

// The record of a change: root's own and writable by no one else, or it is
// not followed.
bool ReadRecord(std::string& text)
{
    UniqueFd fd(open(kChangeRecord, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || (st.st_uid != 0 && st.st_uid != geteuid()) || (st.st_mode & 022) != 0) {
        KIVO_LOG(LOG_ERR, "%s is not root's own: not followed.", kChangeRecord);
        return false;
    }
    text.clear();
    char buf[8192];
    ssize_t n;
    while ((n = read(fd.get(), buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return n == 0;
}

int CommitStaged();
int Stage(FileRewrite& rw, int rank);
int FinishLocked();

}  // namespace

Change::Change()
{
    State& s = Current();
    outer_ = s.depth++ == 0;
    if (outer_) {
        s.files.clear();
        s.steps.clear();
        SetRewriteTempTag(StagedTag());
    }
}

Change::~Change()
{
    State& s = Current();
    --s.depth;
    if (outer_)
        SetRewriteTempTag("");
    if (outer_ && !done_)
        DropStaged(s);
}

int Change::Commit()
{
    if (!outer_ || done_)
        return 0;
    done_ = true;
    return NoThrow([&] { return CommitStaged(); });
}

namespace {

int CommitStaged()
{
    State& s = Current();
    std::vector<Staged> files = std::move(s.files);
    std::vector<Step> steps = std::move(s.steps);
    s.files.clear();
    s.steps.clear();
    if (files.empty() && steps.empty())
        return 0;
    std::stable_sort(files.begin(), files.end(),
                     [](const Staged& a, const Staged& b) { return a.rank < b.rank; });
    // Each copy replaces the file as the copy before it in the order leaves it.
    std::set<std::string> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].before = IdentityOf(files[i].final);
        for (size_t j = i; j-- > 0;) {
            if (files[j].final == files[i].final) {
                files[i].before = IdentityOf(files[j].temp);
                break;
            }
        }
        folders.insert(FolderOf(files[i].temp));
    }
    // The copies' names are on disk before the record that names them; the
    // record's own folder is synced with it.
    folders.erase(FolderOf(kChangeRecord));
    SyncFolders(folders);
    std::string text = RecordText(files, steps);
    FileRewrite record;
    const bool written = record.Begin(kChangeRecord, nullptr, 0600) == 0 && record.Write(text) && record.Commit() == 0;
    explicit_bzero(text.data(), text.size());
    if (!written) {
        KIVO_LOG(LOG_ERR, "cannot write %s. kivoerr=0x%04X", kChangeRecord, KVLIBCErrGet());
        for (const Staged& f : files)
            unlink(f.temp.c_str());
        Wipe(steps);
        return -1;
    }
    int nRenamed = 0;
    const int r = Apply(files, steps, false, &nRenamed);
    if (r > 0) {
        DropRecord();
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        Wipe(steps);
        return -1;
    }
    if (r != 0 && nRenamed == 0) {
        // Nothing moved yet: the whole change is dropped, as if never begun.
        for (const Staged& f : files)
            unlink(f.temp.c_str());
        DropRecord();
    } else if (r == 0) {
        DropRecord();
    }
    Wipe(steps);
    return r;
}

}  // namespace

bool ChangeOpen()
{
    return Current().depth > 0;
}

int CommitFile(FileRewrite& rw, int rank)
{
    return NoThrow([&] { return Stage(rw, rank); });
}

namespace {

int Stage(FileRewrite& rw, int rank)
{
    State& s = Current();
    const bool synced = !rw.Stream() && !rw.TempPath().empty();
    if (s.depth == 0)
        return synced ? rw.Rename() : rw.Commit();
    if (!synced && rw.Sync() != 0)
        return -1;
    Staged f;
    f.temp = rw.Release();
    f.final = rw.Path();
    f.rank = rank;
    f.seq = s.seq++;
    const std::string folder = FolderOf(f.final);
    if (std::none_of(s.files.begin(), s.files.end(), [&](const Staged& o) { return FolderOf(o.final) == folder; }))
        RemoveOrphanedCopies(folder);
    for (Staged& old : s.files) {
        if (old.final == f.final && old.rank == rank) {
            unlink(old.temp.c_str());
            old.temp = f.temp;
            old.seq = f.seq;
            return 0;
        }
    }
    s.files.push_back(std::move(f));
    return 0;
}

}  // namespace

std::string ReadPath(const char* szPath)
{
    const State& s = Current();
    const Staged* newest = nullptr;
    for (const Staged& f : s.files)
        if (f.final == szPath && (!newest || f.rank > newest->rank || (f.rank == newest->rank && f.seq > newest->seq)))
            newest = &f;
    return newest ? newest->temp : szPath;
}

int MoveFolder(const std::string& from, const std::string& to, bool bForce)
{
    State& s = Current();
    if (s.depth > 0) {
        s.steps.push_back({"move", bForce ? "-f" : "-", from, to});
        return 0;
    }
    return RunMove(from, to, bForce, false);
}

int MakeHome(const std::string& path, uid_t uid, gid_t gid)
{
    State& s = Current();
    if (s.depth > 0) {
        s.steps.push_back({"home", path, std::to_string(uid), std::to_string(gid)});
        return 0;
    }
    return RunHome(path, uid, gid, {}) < 0 ? -1 : 0;
}

int NetBackupAccountSet(const char* szOldName, const char* szNewName, const char* szSecret, int op)
{
    State& s = Current();
    if (s.depth == 0)
        return KIVONetBackupSetServerPasswd(szOldName, szNewName, szSecret, op);
    s.steps.push_back({"netbackup", std::to_string(op), szOldName ? szOldName : "", szNewName ? szNewName : "",
                       szSecret ? szSecret : ""});
    return 0;
}

int FinishPendingChange(int* pErr)
{
    struct stat st;
    if (lstat(kChangeRecord, &st) != 0)
        return 0;
    const State& s = Current();
    if (s.depth > 0 || s.finishing)
        return 0;
    // The caller's error state stays whatever the finishing sets; the code
    // of its failure goes to *pErr.
    kivo::KeepErrState keep;
    KVLIBCErrSet(0, nullptr, 0);
    kivo::ScopeExit report([pErr] {
        if (pErr)
            *pErr = KVLIBCErrGet();
    });
    return NoThrow([] { return FinishLocked(); });
}

namespace {

int FinishLocked()
{
    struct stat st;
    State& s = Current();
    kivo::LockGuard lock(kAccountLocks, true);
    if (!lock) {
        KIVO_LOG(LOG_ERR, "a pending account change waits: the account locks are busy.");
        return -1;
    }
    s.finishing = true;
    kivo::ScopeExit done([&s] { s.finishing = false; });
    int ret = 0;
    std::string text;
    kivo::ScopeExit wipeText([&text] { explicit_bzero(text.data(), text.size()); });
    if (lstat(kChangeRecord, &st) == 0) {
        std::vector<Staged> files;
        std::vector<Step> steps;
        kivo::ScopeExit wipe([&] { Wipe(steps); });
        if (!ReadRecord(text)) {
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            ret = -1;
        } else if (!ParseRecord(text, files, steps)) {
            KIVO_LOG(LOG_ERR, "%s cannot be read; it is removed.", kChangeRecord);
            DropRecord();
        } else {
            KIVO_LOG(LOG_NOTICE, "finishing the account change a stopped process left.");
            int nRenamed = 0;
            const int r = Apply(files, steps, true, &nRenamed);
            if (r >= 0)
                DropRecord();
            else
                ret = -1;
        }
    }
    return ret;
}

}  // namespace

}  // namespace kivo::accounts
