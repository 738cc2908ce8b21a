#include "crash_points.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace kivo::test {
namespace crashpoints {

constexpr size_t kTrailBytes = 256 * 1024;
constexpr size_t kFaultBytes = 32 * 1024;
constexpr int kOutsideMax = 512;
constexpr int kOutsideDevs = 8;

// An outside program the operation started that changes files.
struct Outside {
    timespec at;
    bool copies;  // leaves data a later step may rely on (cp, mv, tar, ...)
    bool aside;   // removes only what was put aside in a volume's "@tmp"
    int devs;
    dev_t dev[kOutsideDevs];     // the file systems of its paths
    ino_t folder[kOutsideDevs];  // the folders that hold them
    char what[240];
};

// Shared by the operation's child and every process it forks without an
// exec, so a helper's name changes count on the same clock as its parent's.
struct Board {
    std::atomic<int> seen;
    int killAt;
    bool stopAt;  // the group is stopped at the point, for a power cut, then killed
    pid_t group;
    bool trail;
    std::atomic<size_t> trailUsed;
    char at[512];
    char trailText[kTrailBytes];
    std::atomic<size_t> faultUsed;
    char faults[kFaultBytes];
    std::atomic<int> outsideUsed;
    Outside outside[kOutsideMax];
};

Board* gBoard = nullptr;  // set in the operation's child only

// What a power cut would take back: the writes, syncs and name changes of
// this process of the operation. A helper it forks gets a copy at its fork.
namespace ledger {

struct Key {
    dev_t dev;
    ino_t ino;
    bool operator<(const Key& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};


struct Ledger {
    timespec start{};
    std::mutex lock;
    std::map<Key, std::string> dirty;    // written here since its last sync
    std::map<Key, off_t> fileSynced;     // its size when synced
    std::map<Key, timespec> dirSynced;
    std::map<dev_t, timespec> fsSynced;
    timespec allSynced{};
    std::map<Key, std::pair<std::string, timespec>> changedDirs;
};

Ledger* gLedger = nullptr;
thread_local bool tBusy = false;

timespec Now()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

bool NotBefore(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

bool After(const timespec& a, const timespec& b)
{
    return !NotBefore(b, a);
}

Key KeyOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

void Fault(const std::string& text)
{
    Board* board = gBoard;
    if (!board)
        return;
    const size_t len = text.size() + 1;
    const size_t off = board->faultUsed.fetch_add(len);
    if (off + len < kFaultBytes) {
        std::memcpy(board->faults + off, text.data(), text.size());
        board->faults[off + len - 1] = '\n';
    }
}

std::string FdPath(int fd)
{
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (::readlink(link.c_str(), path, sizeof path - 1) <= 0)
        return "<fd " + std::to_string(fd) + ">";
    return path;
}

std::string Parent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Below(const std::string& path, const std::string& top)
{
    return path == top || (path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
                           path[top.size()] == '/');
}

// The device keeps /tmp and /run in memory: a power cut takes them whole,
// and nothing there has to last.
bool Volatile(const std::string& path)
{
    return Below(path, "/tmp") || Below(path, "/run");
}

// Guards a wrapper's own bookkeeping: its calls must not be judged again.
class Entry {
public:
    Entry() : on_(gLedger && gBoard && !tBusy) { if (on_) tBusy = true; }
    ~Entry() { if (on_) tBusy = false; }
    explicit operator bool() const { return on_; }

private:
    bool on_;
};

// Held while looking at the ledger; a helper forked while another thread
// held it goes without (try_lock: that thread is not in the helper).
class Hold {
public:
    Hold() : ok_(gLedger->lock.try_lock()) {}
    ~Hold() { if (ok_) gLedger->lock.unlock(); }
    explicit operator bool() const { return ok_; }

private:
    bool ok_;
};

bool FsClean(dev_t dev, const timespec& since)
{
    const Ledger& l = *gLedger;
    if (NotBefore(l.allSynced, since) && l.allSynced.tv_sec)
        return true;
    const auto it = l.fsSynced.find(dev);
    return it != l.fsSynced.end() && NotBefore(it->second, since);
}

// An outside program that copied onto dev and is not covered by a sync
// since; nullptr when there is none.
const Outside* UnsyncedCopier(dev_t dev, const timespec* changedSince)
{
    Board* board = gBoard;
    const int n = std::min(board->outsideUsed.load(), kOutsideMax);
    for (int i = 0; i < n; ++i) {
        const Outside& o = board->outside[i];
        if (!o.copies || (changedSince && After(o.at, *changedSince)))
            continue;
        for (int d = 0; d < o.devs; ++d)
            if (o.dev[d] == dev && !FsClean(o.dev[d], o.at))
                return &o;
    }
    return nullptr;
}

bool FileDirty(const struct stat& st)
{
    const Ledger& l = *gLedger;
    const Key key = KeyOf(st);
    // Synced, and of the same size since: a writer may set its times after
    // the sync without a byte changing.
    if (const auto it = l.fileSynced.find(key);
        it != l.fileSynced.end() && it->second == st.st_size && !l.dirty.count(key))
        return false;
    if (l.dirty.count(key))
        return true;
    // Written through stdio, or by an outside program (which may keep the
    // source's times: its change time tells).
    if (After(st.st_mtim, l.start) && !FsClean(st.st_dev, st.st_mtim))
        return true;
    return After(st.st_ctim, l.start) && UnsyncedCopier(st.st_dev, &st.st_ctim) != nullptr;
}

bool DirDirtyKey(const Key& key, const timespec& since)
{
    const Ledger& l = *gLedger;
    const auto it = l.dirSynced.find(key);
    return !(it != l.dirSynced.end() && NotBefore(it->second, since)) && !FsClean(key.dev, since);
}

bool DirDirty(const struct stat& st, const timespec& since)
{
    return DirDirtyKey(KeyOf(st), since);
}

// The first entry below a folder that a power cut would lose.
std::string gWalkFault;
int WalkOne(const char* path, const struct stat* st, int flag, struct FTW*)
{
    if (flag == FTW_F && S_ISREG(st->st_mode) && FileDirty(*st))
        gWalkFault = std::string(path) + " holds bytes not synced";
    else if ((flag == FTW_D || flag == FTW_DP) && After(st->st_ctim, gLedger->start) &&
             DirDirty(*st, st->st_ctim))
        gWalkFault = std::string(path) + " has names not synced";
    return gWalkFault.empty() ? 0 : 1;
}

std::string TreeFault(const std::string& top)
{
    gWalkFault.clear();
    ::nftw(top.c_str(), WalkOne, 16, FTW_PHYS | FTW_DEPTH);  // its files before the folder
    return gWalkFault;
}

void BeforeRename(const std::string& from, const std::string& to)
{
    Hold hold;
    if (!hold || Volatile(to))
        return;
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return;
    std::string why;
    if (S_ISREG(st.st_mode) && FileDirty(st))
        why = from + " holds bytes not synced";
    else if (S_ISDIR(st.st_mode))
        why = TreeFault(from);
    if (!why.empty())
        Fault("rename " + from + " " + to + ": " + why);
}

void Changed(const std::string& dir)
{
    struct stat st;
    if (!Volatile(dir) && ::lstat(dir.c_str(), &st) == 0)
        gLedger->changedDirs[KeyOf(st)] = {dir, Now()};
}

// After a name change that took place.
void NamesChanged(const std::string& a, const std::string& b = "")
{
    Hold hold;
    if (!hold)
        return;
    Changed(Parent(a));
    if (!b.empty()) {
        Changed(Parent(b));
        // Renamed whole: its bytes are as old as they were.
        struct stat st;
        if (::lstat(b.c_str(), &st) != 0)
            return;
        if (S_ISREG(st.st_mode) && !gLedger->dirty.count(KeyOf(st)) && !FileDirty(st))
            gLedger->fileSynced[KeyOf(st)] = st.st_size;
        // A folder renamed whole changes its own time, not its names: when
        // none were added or taken since the operation began, they are as
        // old as they were (what is below it is judged on its own).
        if (S_ISDIR(st.st_mode) && !After(st.st_mtim, gLedger->start) && !gLedger->changedDirs.count(KeyOf(st)))
            gLedger->dirSynced[KeyOf(st)] = Now();
    }
}

// True when text names something called `name` (a whole path component).
bool Names(const std::string& text, const std::string& name)
{
    for (size_t at = text.find("/" + name); at != std::string::npos; at = text.find("/" + name, at + 1)) {
        const char after = at + 1 + name.size() < text.size() ? text[at + 1 + name.size()] : '\0';
        if (after == '\0' || after == '/' || after == ' ')
            return true;
    }
    return false;
}

// Before a source goes: a copy of it the operation wrote (a file or tree
// of the same name) must be on disk.
void BeforeRemoval(const std::string& call, const std::string& path)
{
    Hold hold;
    if (!hold)
        return;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    struct stat gone;
    if (name.empty() || Volatile(path))
        return;
    // An empty folder holds no bytes to lose (remove takes one as rmdir does).
    if (call == "remove" && ::lstat(path.c_str(), &gone) == 0 && S_ISDIR(gone.st_mode))
        return;
    for (const auto& [key, written] : gLedger->dirty) {
        struct stat st;
        if (Below(written, path) || Volatile(written) || !Names(written, name) || ::lstat(written.c_str(), &st) != 0 ||
            KeyOf(st).ino != key.ino || KeyOf(st).dev != key.dev)
            continue;  // its own, no copy of it, or gone already
        Fault(call + " " + path + " while " + written + " holds bytes not synced");
        return;
    }
    Board* board = gBoard;
    const int n = std::min(board->outsideUsed.load(), kOutsideMax);
    for (int i = 0; i < n; ++i) {
        const Outside& o = board->outside[i];
        if (!o.copies || !Names(o.what, name))
            continue;
        for (int d = 0; d < o.devs; ++d)
            if (!FsClean(o.dev[d], o.at)) {
                Fault(call + " " + path + " while what `" + o.what + "` wrote is not synced");
                return;
            }
    }
}

void Wrote(int fd)
{
    Hold hold;
    if (!hold)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    auto& dirty = gLedger->dirty;
    if (!dirty.count(KeyOf(st)))
        dirty[KeyOf(st)] = FdPath(fd);
}

void SyncedFd(int fd)
{
    Hold hold;
    if (!hold)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        gLedger->dirSynced[KeyOf(st)] = Now();
        return;
    }
    gLedger->dirty.erase(KeyOf(st));
    gLedger->fileSynced[KeyOf(st)] = st.st_size;
}

void SyncedFs(dev_t dev, bool all)
{
    Hold hold;
    if (!hold)
        return;
    const timespec now = Now();
    if (all)
        gLedger->allSynced = now;
    else
        gLedger->fsSynced[dev] = now;
    for (auto it = gLedger->dirty.begin(); it != gLedger->dirty.end();)
        it = (all || it->first.dev == dev) ? gLedger->dirty.erase(it) : std::next(it);
}

bool InSystemTree(const char* path)
{
    return Below(path, "/proc") || Below(path, "/dev") || Below(path, "/sys");
}

// An outside program about to start: one that changes files is written down
// with the file systems its paths are on; rm is a removal as well.
void Starting(const char* prog, char* const argv[])
{
    Entry entry;
    if (!entry || !prog || !argv)
        return;
    const char* slash = std::strrchr(prog, '/');
    const std::string name = slash ? slash + 1 : prog;
    static const std::set<std::string> kCopiers = {"cp", "mv", "tar", "dd", "rsync", "install", "gzip", "gunzip"};
    static const std::set<std::string> kChangers = {"rm", "rmdir", "ln", "mkdir", "touch"};
    bool copies = kCopiers.count(name) > 0;
    if (!copies && !kChangers.count(name))
        return;
    Outside o{};
    o.at = Now();
    std::string what = name;
    int last = 0;
    for (int i = 1; argv[i]; ++i) {
        what += std::string(" ") + argv[i];
        if (argv[i][0] == '/' && !InSystemTree(argv[i]) && !Volatile(argv[i]))
            last = i;
    }
    // mv within one file system renames: its names, not its bytes, are new.
    if (name == "mv" && last > 0) {
        struct stat to, from;
        bool renames = ::lstat(Parent(argv[last]).c_str(), &to) == 0;
        for (int i = 1; i < last && renames; ++i)
            renames = argv[i][0] != '/' || (::lstat(argv[i], &from) == 0 && from.st_dev == to.st_dev);
        copies = !renames;
    }
    o.copies = copies;
    o.aside = name == "rm" || name == "rmdir";
    // A copier writes its last path (what it leaves behind at its source is
    // a removal a power cut may undo harmlessly); a changer, each path that
    // is there to change.
    for (int i = copies ? last : 1; i > 0 && argv[i] && (!copies || i == last); ++i) {
        if (argv[i][0] != '/' || InSystemTree(argv[i]) || Volatile(argv[i]))
            continue;
        struct stat st;
        if (!copies && name != "mv" && ::lstat(argv[i], &st) != 0)
            continue;  // nothing there to change
        if (::lstat(Parent(argv[i]).c_str(), &st) != 0)
            continue;
        o.aside = o.aside && std::strstr(argv[i], "/@tmp/") != nullptr;
        if (o.devs < kOutsideDevs) {
            o.dev[o.devs] = st.st_dev;
            o.folder[o.devs++] = st.st_ino;
        }
        if (name == "rm" || name == "rmdir")
            BeforeRemoval(name, argv[i]);
    }
    std::snprintf(o.what, sizeof o.what, "%s", what.c_str());
    const int at = gBoard->outsideUsed.fetch_add(1);
    if (at < kOutsideMax)
        gBoard->outside[at] = o;
}

// The operation returned 0: every folder it changed, and every file system
// an outside program changed, must be on disk.
void Returned()
{
    Entry entry;
    if (!entry)
        return;
    Hold hold;
    if (!hold)
        return;
    for (const auto& [key, change] : gLedger->changedDirs) {
        struct stat st;
        if (::lstat(change.first.c_str(), &st) != 0 || KeyOf(st).ino != key.ino || KeyOf(st).dev != key.dev)
            continue;  // the folder itself went; its own folder is judged
        if (DirDirty(st, change.second))
            Fault("returned 0 with the names in " + change.first + " not synced");
    }
    const int n = std::min(gBoard->outsideUsed.load(), kOutsideMax);
    for (int i = 0; i < n; ++i) {
        const Outside& o = gBoard->outside[i];
        for (int d = 0; d < o.devs && !o.aside; ++d)
            if (!FsClean(o.dev[d], o.at) && (o.copies || DirDirtyKey({o.dev[d], o.folder[d]}, o.at))) {
                Fault(std::string("returned 0 with what `") + o.what + "` changed not synced");
                break;
            }
    }
}

}  // namespace ledger

void Describe(char* out, size_t cb, const char* call, const char* a, const char* b)
{
    std::snprintf(out, cb, b ? "%s %s %s" : "%s %s", call, a ? a : "(null)", b);
}

// Called before every wrapped name change; never returns at the crash point.
void Pass(const char* call, const char* a, const char* b = nullptr)
{
    Board* board = gBoard;
    if (!board)
        return;
    const int n = board->seen.fetch_add(1) + 1;
    if (board->trail) {
        char line[1024];
        Describe(line, sizeof line, call, a, b);
        const size_t len = std::strlen(line) + 1;
        const size_t off = board->trailUsed.fetch_add(len);
        if (off + len < kTrailBytes) {
            std::memcpy(board->trailText + off, line, len);
            board->trailText[off + len - 1] = '\n';
        }
    }
    if (board->killAt > 0 && n == board->killAt) {
        Describe(board->at, sizeof board->at, call, a, b);
        // Stopped, the group writes nothing more while its volumes are cut.
        if (board->stopAt)
            ::kill(-board->group, SIGSTOP);
        ::kill(-board->group, SIGKILL);
        ::raise(SIGKILL);
        ::_exit(137);
    }
}

bool Armed()
{
    return gBoard != nullptr;
}

// A path relative to a folder descriptor, written out for the trail.
std::string AtPath(int dirfd, const char* path)
{
    if (!path || path[0] == '/' || dirfd == AT_FDCWD)
        return path ? path : "(null)";
    char dir[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
    if (::readlink(link.c_str(), dir, sizeof dir - 1) <= 0)
        std::snprintf(dir, sizeof dir, "<fd %d>", dirfd);
    return std::string(dir) + "/" + path;
}

CrashRun Run(int k, const std::function<int()>& op, std::string* trail, const PowerCut* power = nullptr)
{
    void* page = ::mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        ADD_FAILURE() << "mmap: " << std::strerror(errno);
        return {};
    }
    auto* board = new (page) Board{};
    board->killAt = k;
    board->trail = trail != nullptr;
    board->stopAt = power != nullptr;
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::munmap(page, sizeof(Board));
        return {};
    }
    if (child == 0) {
        ::setpgid(0, 0);
        board->group = ::getpid();
        ledger::gLedger = new ledger::Ledger;
        ledger::gLedger->start = ledger::Now();
        gBoard = board;
        const int rc = op();
        if (rc == 0)
            ledger::Returned();
        gBoard = nullptr;
        ::_exit(rc & 0xFF);
    }
    ::setpgid(child, child);
    int st = 0;
    while (::waitpid(child, &st, power ? WUNTRACED : 0) < 0 && errno == EINTR) {
    }
    const bool cut = power && WIFSTOPPED(st);
    if (cut) {
        power->cut();
        ::kill(-child, SIGKILL);
        while (::waitpid(child, &st, 0) < 0 && errno == EINTR) {
        }
    }
    // A power cut ends the helpers the operation forked too; an operation
    // that ended leaves what it started in the background to finish, as it
    // would be left.
    if (WIFSIGNALED(st))
        ::kill(-child, SIGKILL);
    if (cut)
        power->restore();
    CrashRun run;
    run.points = board->seen.load();
    run.killed = k > 0 && run.points >= k && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
    run.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    run.at = board->at;
    if (run.killed)
        run.points = k;
    if (trail)
        trail->assign(board->trailText, std::min(board->trailUsed.load(), kTrailBytes - 1));
    const std::string faults(board->faults, std::min(board->faultUsed.load(), kFaultBytes - 1));
    for (size_t from = 0, nl; (nl = faults.find('\n', from)) != std::string::npos; from = nl + 1)
        run.unsynced.push_back(faults.substr(from, nl - from));
    ::munmap(page, sizeof(Board));
    return run;
}

}  // namespace crashpoints

using crashpoints::Run;

namespace {

std::string CurrentTest()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "";
}

std::string gHeldTest;     // the test held to the ledger's rules
std::string gInstantTest;  // the test whose sleeps return at once

// A sweep meets the same fault at every k: each is told once per test.
void Report(const CrashRun& run)
{
    static std::string test;
    static std::set<std::string> told;
    const std::string now = CurrentTest();
    if (now != test) {
        test = now;
        told.clear();
    }
    for (const std::string& fault : run.unsynced) {
        if (!told.insert(fault).second)
            continue;
        if (gHeldTest == now)
            ADD_FAILURE() << "a power cut would lose what this relies on: " << fault;
        else
            std::printf("[ power cut ] %s\n", fault.c_str());
    }
}

}  // namespace

void HoldToPowerCuts(bool hold)
{
    gHeldTest = hold ? CurrentTest() : "";
}

void InstantWaits(bool instant)
{
    gInstantTest = instant ? CurrentTest() : "";
}

CrashRun RunToCrashPoint(int k, const std::function<int()>& op)
{
    CrashRun run = Run(k, op, nullptr);
    Report(run);
    return run;
}

CrashRun RunToPowerCut(int k, const std::function<int()>& op, const PowerCut& power)
{
    CrashRun run = Run(k, op, nullptr, &power);
    Report(run);
    return run;
}

int SweepCrashPoints(const std::function<void()>& prepare, const std::function<int()>& op,
                     const std::function<void(int k, const CrashRun& run)>& check, int limit,
                     const PowerCut* power)
{
    for (int k = 1; k <= limit; ++k) {
        prepare();
        const CrashRun run = power ? RunToPowerCut(k, op, *power) : RunToCrashPoint(k, op);
        check(k, run);
        if (!run.killed)
            return k - 1;
        if (::testing::Test::HasFatalFailure())
            return k;
    }
    ADD_FAILURE() << "the operation was still being killed after " << limit << " crash points";
    return limit;
}

std::vector<std::string> CrashPointTrail(const std::function<int()>& op)
{
    std::string text;
    Run(0, op, &text);
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    return lines;
}

}  // namespace kivo::test

// The linker sends the calls of every object in a test program here
// (--wrap); __real_ is the C library's own.
using kivo::test::crashpoints::Armed;
using kivo::test::crashpoints::AtPath;
using kivo::test::crashpoints::Pass;
namespace ledger = kivo::test::crashpoints::ledger;

namespace {

int Renamed(int rc, const std::string& from, const std::string& to)
{
    ledger::Entry entry;
    if (entry && rc == 0)
        ledger::NamesChanged(from, to);
    return rc;
}

void BeforeRename(const std::string& from, const std::string& to)
{
    ledger::Entry entry;
    if (entry)
        ledger::BeforeRename(from, to);
}

void BeforeRemoval(const char* call, const std::string& path)
{
    ledger::Entry entry;
    if (entry)
        ledger::BeforeRemoval(call, path);
}

int NameChanged(int rc, const std::string& path)
{
    ledger::Entry entry;
    if (entry && rc == 0)
        ledger::NamesChanged(path);
    return rc;
}

template <typename T>
T Wrote(T rc, int fd)
{
    ledger::Entry entry;
    if (entry && rc > 0)
        ledger::Wrote(fd);
    return rc;
}

int Synced(int rc, int fd)
{
    ledger::Entry entry;
    if (entry && rc == 0)
        ledger::SyncedFd(fd);
    return rc;
}

bool WaitsAreInstant()
{
    const std::string& test = kivo::test::gInstantTest;
    return !test.empty() && test == kivo::test::CurrentTest();
}

// The host's whole file system is not flushed for a test; the VM's is.
bool RealFlush()
{
    static const bool vm = ::getenv("KIVO_VM") != nullptr;
    return vm;
}

}  // namespace

extern "C" {
int __real_rename(const char*, const char*);
unsigned __real_sleep(unsigned);
int __real_renameat(int, const char*, int, const char*);
int __real_renameat2(int, const char*, int, const char*, unsigned);
int __real_unlink(const char*);
int __real_unlinkat(int, const char*, int);
int __real_rmdir(const char*);
int __real_remove(const char*);
int __real_mkdir(const char*, mode_t);
int __real_mkdirat(int, const char*, mode_t);
ssize_t __real_write(int, const void*, size_t);
ssize_t __real_pwrite(int, const void*, size_t, off_t);
ssize_t __real_pwrite64(int, const void*, size_t, off64_t);
ssize_t __real_writev(int, const struct iovec*, int);
ssize_t __real_copy_file_range(int, off64_t*, int, off64_t*, size_t, unsigned);
ssize_t __real_sendfile(int, int, off_t*, size_t);
ssize_t __real_sendfile64(int, int, off64_t*, size_t);
int __real_ftruncate(int, off_t);
int __real_ftruncate64(int, off64_t);
int __real_fsync(int);
int __real_fdatasync(int);
int __real_syncfs(int);
void __real_sync(void);
int __real_execv(const char*, char* const[]);
int __real_execve(const char*, char* const[], char* const[]);
int __real_execvpe(const char*, char* const[], char* const[]);
int __real_posix_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                       char* const[], char* const[]);

int __wrap_rename(const char* from, const char* to)
{
    if (!Armed())
        return __real_rename(from, to);
    BeforeRename(from ? from : "", to ? to : "");
    Pass("rename", from, to);
    return Renamed(__real_rename(from, to), from ? from : "", to ? to : "");
}

int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (!Armed())
        return __real_renameat(fromDir, from, toDir, to);
    const std::string a = AtPath(fromDir, from), b = AtPath(toDir, to);
    BeforeRename(a, b);
    Pass("rename", a.c_str(), b.c_str());
    return Renamed(__real_renameat(fromDir, from, toDir, to), a, b);
}

int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (!Armed())
        return __real_renameat2(fromDir, from, toDir, to, flags);
    const std::string a = AtPath(fromDir, from), b = AtPath(toDir, to);
    BeforeRename(a, b);
    Pass("rename", a.c_str(), b.c_str());
    return Renamed(__real_renameat2(fromDir, from, toDir, to, flags), a, b);
}

int __wrap_unlink(const char* path)
{
    if (!Armed())
        return __real_unlink(path);
    BeforeRemoval("unlink", path ? path : "");
    Pass("unlink", path);
    return NameChanged(__real_unlink(path), path ? path : "");
}

int __wrap_unlinkat(int dir, const char* path, int flags)
{
    if (!Armed())
        return __real_unlinkat(dir, path, flags);
    const char* call = (flags & AT_REMOVEDIR) ? "rmdir" : "unlink";
    const std::string p = AtPath(dir, path);
    if (!(flags & AT_REMOVEDIR))
        BeforeRemoval(call, p);
    Pass(call, p.c_str());
    return NameChanged(__real_unlinkat(dir, path, flags), p);
}

int __wrap_rmdir(const char* path)
{
    if (!Armed())
        return __real_rmdir(path);
    Pass("rmdir", path);
    return NameChanged(__real_rmdir(path), path ? path : "");
}

int __wrap_remove(const char* path)
{
    if (!Armed())
        return __real_remove(path);
    BeforeRemoval("remove", path ? path : "");
    Pass("remove", path);
    return NameChanged(__real_remove(path), path ? path : "");
}

int __wrap_mkdir(const char* path, mode_t mode)
{
    return NameChanged(__real_mkdir(path, mode), path ? path : "");
}

int __wrap_mkdirat(int dir, const char* path, mode_t mode)
{
    const int rc = __real_mkdirat(dir, path, mode);
    return Armed() ? NameChanged(rc, AtPath(dir, path)) : rc;
}

ssize_t __wrap_write(int fd, const void* buf, size_t cb)
{
    return Wrote(__real_write(fd, buf, cb), fd);
}

ssize_t __wrap_pwrite(int fd, const void* buf, size_t cb, off_t at)
{
    return Wrote(__real_pwrite(fd, buf, cb, at), fd);
}

ssize_t __wrap_pwrite64(int fd, const void* buf, size_t cb, off64_t at)
{
    return Wrote(__real_pwrite64(fd, buf, cb, at), fd);
}

ssize_t __wrap_writev(int fd, const struct iovec* iov, int n)
{
    return Wrote(__real_writev(fd, iov, n), fd);
}

ssize_t __wrap_copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t cb, unsigned flags)
{
    return Wrote(__real_copy_file_range(in, inAt, out, outAt, cb, flags), out);
}

ssize_t __wrap_sendfile(int out, int in, off_t* inAt, size_t cb)
{
    return Wrote(__real_sendfile(out, in, inAt, cb), out);
}

ssize_t __wrap_sendfile64(int out, int in, off64_t* inAt, size_t cb)
{
    return Wrote(__real_sendfile64(out, in, inAt, cb), out);
}

int __wrap_ftruncate(int fd, off_t size)
{
    const int rc = __real_ftruncate(fd, size);
    return rc == 0 ? (Wrote(1, fd), 0) : rc;
}

int __wrap_ftruncate64(int fd, off64_t size)
{
    const int rc = __real_ftruncate64(fd, size);
    return rc == 0 ? (Wrote(1, fd), 0) : rc;
}

int __wrap_fsync(int fd)
{
    return Synced(__real_fsync(fd), fd);
}

int __wrap_fdatasync(int fd)
{
    return Synced(__real_fdatasync(fd), fd);
}

int __wrap_syncfs(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    if (RealFlush() && __real_syncfs(fd) != 0)
        return -1;
    ledger::Entry entry;
    if (entry)
        ledger::SyncedFs(st.st_dev, false);
    return 0;
}

void __wrap_sync(void)
{
    if (RealFlush())
        __real_sync();
    ledger::Entry entry;
    if (entry)
        ledger::SyncedFs(0, true);
}

unsigned __wrap_sleep(unsigned seconds)
{
    return WaitsAreInstant() ? 0 : __real_sleep(seconds);
}

int __wrap_execv(const char* prog, char* const argv[])
{
    ledger::Starting(prog, argv);
    return __real_execv(prog, argv);
}

int __wrap_execve(const char* prog, char* const argv[], char* const envp[])
{
    ledger::Starting(prog, argv);
    return __real_execve(prog, argv, envp);
}

int __wrap_execvpe(const char* prog, char* const argv[], char* const envp[])
{
    ledger::Starting(prog, argv);
    return __real_execvpe(prog, argv, envp);
}

int __wrap_posix_spawn(pid_t* pid, const char* prog, const posix_spawn_file_actions_t* fa,
                       const posix_spawnattr_t* attr, char* const argv[], char* const envp[])
{
    ledger::Starting(prog, argv);
    return __real_posix_spawn(pid, prog, fa, attr, argv, envp);
}
}
