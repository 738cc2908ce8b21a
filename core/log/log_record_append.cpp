#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

namespace {

// What lies at an offset inside a run of records that ends at runEnd.
enum class At { kRecord, kEnd, kDamage };

class Ring {
public:
    Ring(int fd, const char* path, int64_t size) : fd_(fd), path_(path), size_(size) {}

    // markerEnds: the run may end early at the writer's end marker (the
    // first run of a wrapped log); elsewhere a 0 inside the run is damage.
    At Look(int64_t off, int64_t runEnd, bool markerEnds, uint16_t& cb) const
    {
        if (off >= runEnd)
            return At::kEnd;
        unsigned char b[2];
        cb = ReadAt(fd_, off, b, 2) ? Load16(b) : 0;
        if (cb == 0)
            return markerEnds ? At::kEnd : At::kDamage;
        if (cb < KIVO_LOG_RECORD_FIELDS || off + cb > runEnd)
            return At::kDamage;
        return At::kRecord;
    }

    void LogDamage(int64_t off) const
    {
        KIVO_LOG(LOG_ERR, "log file %s damaged at %lld, started afresh", path_,
                 static_cast<long long>(off));
    }

    bool Marker(int64_t off) const
    {
        const unsigned char zero[2] = {0, 0};
        return WriteAt(fd_, off, zero, 2);
    }

    int64_t Size() const { return size_; }

private:
    int fd_;
    const char* path_;
    int64_t size_;
};

// L - tail - 2 taken as an unsigned 32-bit number, as the device's writer
// compares it: a tail already past the limit appends too.
bool FitsBelowLimit(int limit, int32_t tail, int len)
{
    return static_cast<uint32_t>(limit - tail - 2) >= static_cast<uint32_t>(len);
}

// Where the record goes, after dropping what it needs, in an unwrapped log.
// -1 on failure; fresh: every older record is gone.
int32_t PlaceUnwrapped(int fd, const Ring& ring, int limit, int len, int32_t& head, int32_t tail,
                       bool& fresh)
{
    if (FitsBelowLimit(limit, tail, len))
        return tail;
    if (!ring.Marker(tail)) {
        KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c : lline 349");
        return -1;
    }
    for (int64_t dropped = 0; dropped <= len;) {
        uint16_t cb = 0;
        const At at = ring.Look(head, tail, false, cb);
        if (at != At::kRecord) {
            if (at == At::kDamage)
                ring.LogDamage(head);
            fresh = true;
            break;
        }
        head += cb;
        dropped += cb;
        if (KIVOLogHeadSet(fd, head) < 0)
            return -1;
    }
    return KIVO_LOG_HEADER_SIZE;
}

// The same for a wrapped log: drops from head until the gap before it holds
// the record, following the ring from its end marker to the start once.
int32_t PlaceWrapped(int fd, const Ring& ring, int limit, int len, int32_t& head, int32_t tail,
                     bool& fresh)
{
    int64_t gap = head - tail;
    int64_t runEnd = ring.Size();
    bool wrapped = false;
    while (gap <= len) {
        uint16_t cb = 0;
        const At at = ring.Look(head, runEnd, !wrapped, cb);
        if (at == At::kDamage) {
            ring.LogDamage(head);
            fresh = true;
            return KIVO_LOG_HEADER_SIZE;
        }
        if (at == At::kRecord) {
            head += cb;
            gap += cb;
        } else {
            if (wrapped) {
                fresh = true;
                return KIVO_LOG_HEADER_SIZE;
            }
            wrapped = true;
            runEnd = tail;
            head = KIVO_LOG_HEADER_SIZE;
            const At first = ring.Look(head, runEnd, false, cb);
            if (first != At::kRecord) {
                if (first == At::kDamage) {
                    KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c : lline %d", 162);
                    ring.LogDamage(head);
                }
                fresh = true;
                return KIVO_LOG_HEADER_SIZE;
            }
            if (FitsBelowLimit(limit, tail, len)) {
                gap = static_cast<uint32_t>(limit - tail - 2);
            } else {
                if (!ring.Marker(tail)) {
                    KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c : lline 410");
                    return -1;
                }
                runEnd = tail;
                tail = KIVO_LOG_HEADER_SIZE;
                head = KIVO_LOG_HEADER_SIZE + cb;
                gap = cb;
            }
        }
        if (KIVOLogHeadSet(fd, head) < 0)
            return -1;
    }
    return tail;
}

// The ring's head and tail, and the file's size; a header that points
// outside the file, or an empty one, is started afresh. False with the
// error state set.
bool LoadRing(int fd, const char *szPath, int32_t *pHead, int32_t *pTail, struct stat *pSt)
{
    if (KIVOLogHeaderCheck(fd) < 0)
        return false;
    int32_t head = KIVOLogHeadGet(fd);
    int32_t tail = KIVOLogTailGet(fd);
    struct stat &st = *pSt;
    if (fstat(fd, &st) != 0) {
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return false;
    }
    // A header pointing outside the file would send the record anywhere.
    if (!RingInFile(head, tail, st.st_size)) {
        KIVO_LOG(LOG_ERR, "log file %s has head %d and tail %d outside its %lld bytes, started afresh",
                 szPath, head, tail, static_cast<long long>(st.st_size));
        head = tail = -1;
    }
    if (head < 0 || tail < 0) {
        if (!StoreEmptyRing(fd)) {
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return false;
        }
        head = tail = KIVO_LOG_HEADER_SIZE;
    }
    *pHead = head;
    *pTail = tail;
    return true;
}

}  // namespace

extern "C" int KIVOLogRecordAppend(const char *szPath, const char *szUser, int level,
                                   unsigned int eventId, const char *szArg1, const char *szArg2,
                                   const char *szArg3, const char *szArg4)
{
    if (!szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    void *raw = nullptr;
    const int len = KIVOLogRecordBuild(&raw, szUser, level, eventId, szArg1, szArg2, szArg3, szArg4);
    kivo::CPtr<void> record(raw);
    if (len <= 0)
        return -1;
    const int limit = Limit();
    // A record the ring cannot hold would drop every record and still fail.
    if (static_cast<int64_t>(len) > static_cast<int64_t>(limit) - 18) {
        KIVO_LOG(LOG_ERR, "record of %d bytes does not fit into %s of %d bytes", len, szPath, limit);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }

    LockedLog log;
    const OpenResult opened =
        OpenLocked(szPath, O_RDWR | O_CREAT, 10, log, [](int count, int err) {
            errno = err;
            KIVO_LOG_BARE(LOG_ERR, "count=%d, errno=%d/%m", count, err);
        });
    if (opened == OpenResult::kOpenFailed)
        KIVO_LOG_BARE(LOG_ERR, "logfile %s open error while writing!", szPath);
    if (opened != OpenResult::kOk)
        return -1;
    const int fd = log.fd.get();

    int32_t head, tail;
    struct stat st;
    if (!LoadRing(fd, szPath, &head, &tail, &st))
        return -1;

    const Ring ring(fd, szPath, st.st_size);
    bool fresh = false;
    const bool wasWrapped = tail < head;
    const int32_t at = wasWrapped ? PlaceWrapped(fd, ring, limit, len, head, tail, fresh)
                                  : PlaceUnwrapped(fd, ring, limit, len, head, tail, fresh);
    if (at < 0) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    if (fresh && !StoreEmptyRing(fd)) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    if (!WriteAt(fd, at, record.get(), len)) {
        if (wasWrapped)
            KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c : lline 432");
        else
            KIVO_LOG_BARE(LOG_ERR, at == tail ? "sdk/kivolog1.c : line 335" : "sdk/kivolog1.c : line 371");
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    if (KIVOLogTailSet(fd, at + len) < 0)
        return -1;
    log.lock.release();
    fchmod(fd, 0600);
    if (log.fd.close() != 0) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
