#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

namespace kivo::user {
namespace {

bool Same(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Same(const FileStamp& a, const FileStamp& b)
{
    return a.present == b.present && a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mode == b.mode &&
           a.uid == b.uid && Same(a.mtim, b.mtim) &&
           Same(a.ctim, b.ctim);
}

bool Same(const CacheStamp& a, const CacheStamp& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i]))
            return false;
    return true;
}

CacheStamp Stamp()
{
    static const auto paths = [] {
        std::array<std::string, std::tuple_size_v<CacheStamp>> p;
        for (int i = 0; i < kSlots; ++i)
            p[i] = std::string(SZ_USERDB_BASE) + kOpenOrder[i].suffix;
        int i = kSlots;
        for (const char* szSource : {SZF_PASSWD, SZF_KIVOUSER, SZF_SHADOW, SZF_APPPRIVILEGE})
            p[i++] = szSource;
        return p;
    }();
    CacheStamp stamp;
    for (size_t i = 0; i < paths.size(); ++i) {
        struct stat st;
        if (stat(paths[i].c_str(), &st) != 0)
            continue;
        stamp[i] = {true, st.st_dev, st.st_ino, st.st_size, st.st_mode, st.st_uid, st.st_mtim, st.st_ctim};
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

struct Kept {
    std::mutex mu;
    PKIVOUSERDB db = nullptr;
    pid_t pid = 0;
    CacheStamp stamp;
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
        }
    } closer;
    return *kept;
}

}  // namespace

PKIVOUSERDB ReaderCacheTake(CacheStamp& stamp, bool& keep)
{
    Kept& k = TheKept();
    stamp = Stamp();
    {
        std::lock_guard<std::mutex> g(k.mu);
        PKIVOUSERDB db = k.db;
        k.db = nullptr;
        // A child does not read through its parent's handle (their caches and
        // file offsets would part): it closes its copy, which only read.
        if (db && k.pid == getpid() && Same(stamp, k.stamp)) {
            keep = true;
            return db;
        }
        KIVOUserDBClose(db);
    }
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
        if (!k.db) {
            k.db = pDb;
            k.pid = getpid();
            k.stamp = stamp;
            return;
        }
    }
    KIVOUserDBClose(pDb);
}

}  // namespace kivo::user
