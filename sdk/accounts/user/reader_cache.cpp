#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/this_pid.h"

namespace kivo::user {
namespace {

bool Same(const CacheStamp& a, const CacheStamp& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i]))
            return false;
    return true;
}

using Paths = std::array<std::string, std::tuple_size_v<CacheStamp>>;

const Paths& StampedPaths()
{
    static const Paths paths = [] {
        Paths p;
        for (int i = 0; i < kSlots; ++i)
            p[i] = std::string(SZ_USERDB_BASE) + kOpenOrder[i].suffix;
        int i = kSlots;
        for (const char* szSource : {SZF_PASSWD, SZF_KIVOUSER, SZF_SHADOW, SZF_APPPRIVILEGE})
            p[i++] = szSource;
        return p;
    }();
    return paths;
}

CacheStamp Stamp()
{
    const Paths& paths = StampedPaths();
    CacheStamp stamp;
    for (size_t i = 0; i < paths.size(); ++i) {
        struct stat st;
        if (stat(paths[i].c_str(), &st) == 0)
            stamp[i] = StampOf(st);
    }
    return stamp;
}

// A file changed again within the clock tick of its stamp could keep its
// times: only a stamp older than the present tick tells every later change.
bool Settled(const CacheStamp& stamp)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    for (const FileStamp& f : stamp)
        if (f.present && (f.ctim.tv_sec > now.tv_sec || (f.ctim.tv_sec == now.tv_sec && f.ctim.tv_nsec >= now.tv_nsec)))
            return false;
    return true;
}

// The folders the stamped files lie in, each once.
const std::vector<std::string>& StampedFolders()
{
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> f;
        for (const std::string& path : StampedPaths()) {
            std::string dir = path.substr(0, path.rfind('/'));
            if (std::find(f.begin(), f.end(), dir) == f.end())
                f.push_back(std::move(dir));
        }
        return f;
    }();
    return folders;
}

struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FolderId& o) const { return dev == o.dev && ino == o.ino; }
};

FolderId FolderIdOf(const std::string& dir)
{
    struct stat st;
    return stat(dir.c_str(), &st) == 0 ? FolderId{st.st_dev, st.st_ino} : FolderId{};
}

// The files of a kept cache's stamp held open, so that its currency test is
// an fstat of each rather than a walk of its path: a file replaced by a
// rename or removed loses a link, and one written or touched in place
// changes its times, as its path's stamp would. A file absent at the stamp
// is looked for by its path. A folder mounted over, unmounted or renamed
// away leaves the held files as they were while their paths name others:
// each folder is looked at by its path too, one stat a folder.
class HeldFiles {
public:
    ~HeldFiles() { Close(); }
    // Whether pid holds them: a child does not use its parent's copies.
    bool HeldBy(pid_t pid) const { return pid_ != 0 && pid_ == pid; }
    bool Holds(const CacheStamp& stamp, pid_t pid) const { return HeldBy(pid) && Same(stamp, stamp_); }
    const CacheStamp& HeldStamp() const { return stamp_; }
    // Holds the files stamp names, false when any of them is another file now.
    bool Hold(const CacheStamp& stamp, pid_t pid)
    {
        Close();
        // Before the opens: a folder replaced between the two is told at the next look.
        folders_.clear();
        for (const std::string& dir : StampedFolders())
            folders_.push_back(FolderIdOf(dir));
        const Paths& paths = StampedPaths();
        for (size_t i = 0; i < paths.size(); ++i) {
            if (!stamp[i].present)
                continue;
            struct stat st;
            fds_[i] = open(paths[i].c_str(), O_PATH | O_CLOEXEC);
            if (fds_[i] < 0 || fstat(fds_[i], &st) != 0 || !Same(StampOf(st), stamp[i])) {
                Close();
                return false;
            }
        }
        pid_ = pid;
        stamp_ = stamp;
        return true;
    }
    // Whether the held files still lie at their paths' folders.
    bool InPlace() const
    {
        const std::vector<std::string>& dirs = StampedFolders();
        for (size_t i = 0; i < dirs.size(); ++i)
            if (i >= folders_.size() || !(FolderIdOf(dirs[i]) == folders_[i]))
                return false;
        return true;
    }
    // The files' stamp now.
    CacheStamp Now() const
    {
        const Paths& paths = StampedPaths();
        CacheStamp now;
        for (size_t i = 0; i < paths.size(); ++i) {
            struct stat st;
            if (fds_[i] >= 0 ? fstat(fds_[i], &st) == 0 : stat(paths[i].c_str(), &st) == 0)
                now[i] = StampOf(st);
        }
        return now;
    }
    // A child closes its copies; its parent's stay open.
    void Close()
    {
        for (int& fd : fds_) {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
        pid_ = 0;
    }

private:
    std::array<int, std::tuple_size_v<CacheStamp>> fds_ = [] {
        std::array<int, std::tuple_size_v<CacheStamp>> a;
        a.fill(-1);
        return a;
    }();
    pid_t pid_ = 0;
    CacheStamp stamp_;
    std::vector<FolderId> folders_;
};

// The handle a reader gave back, kept only while held holds its stamp's files.
struct Kept {
    std::mutex mu;
    PKIVOUSERDB db = nullptr;
    HeldFiles held;
};

Kept& TheKept()
{
    static Kept* const kept = new Kept;
    // Closed at exit, by a child too: the B-tree library's handles hold
    // memory that only their close gives back.
    static const struct CloseAtExit {
        ~CloseAtExit()
        {
            std::lock_guard<std::mutex> g(kept->mu);
            KIVOUserDBClose(kept->db);
            kept->db = nullptr;
            kept->held.Close();
        }
    } closer;
    return *kept;
}

}  // namespace

PKIVOUSERDB ReaderCacheTake(CacheStamp& stamp, bool& keep)
{
    Kept& k = TheKept();
    {
        std::lock_guard<std::mutex> g(k.mu);
        PKIVOUSERDB db = k.db;
        k.db = nullptr;
        // A child does not read through its parent's handle (their caches and
        // file offsets would part): it closes its copy, which only read.
        const pid_t pid = kivo::ThisPid();
        if (db && k.held.HeldBy(pid) && Same(k.held.Now(), k.held.HeldStamp()) && k.held.InPlace()) {
            stamp = k.held.HeldStamp();
            keep = true;
            return db;
        }
        KIVOUserDBClose(db);
        k.held.Close();
    }
    stamp = Stamp();
    PKIVOUSERDB db = KIVOUserDBOpen();
    // The open may have rebuilt the cache, or another reader did meanwhile:
    // a handle is kept only for the files it stamped both before and after.
    const CacheStamp after = Stamp();
    keep = db && Same(stamp, after) && Settled(after);
    return db;
}

void ReaderCacheGive(PKIVOUSERDB pDb, const CacheStamp& stamp, bool keep)
{
    Kept& k = TheKept();
    if (keep) {
        std::lock_guard<std::mutex> g(k.mu);
        const pid_t pid = kivo::ThisPid();
        if (!k.db && (k.held.Holds(stamp, pid) || k.held.Hold(stamp, pid))) {
            k.db = pDb;
            return;
        }
    }
    KIVOUserDBClose(pDb);
}

}  // namespace kivo::user
