#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_sdk_error.h"

namespace kivo::autoblock {
namespace {

bool Equal(const KIVOAUTOBLOCKREC& rec, const char* szKey)
{
    return szKey && RecordAddr(rec) == szKey;
}

// Whether a copying operation leaves the record out: keys[0] alone, or any
// of the NULL-ended keys.
bool Listed(const KIVOAUTOBLOCKREC& rec, char** keys, bool firstOnly)
{
    if (firstOnly)
        return Equal(rec, keys[0]);
    for (char** k = keys; *k; ++k)
        if (Equal(rec, *k))
            return true;
    return false;
}

int CopyUnlessEqual(int fdOut, PKIVOAUTOBLOCKREC pRec, char** keys)
{
    if (Listed(*pRec, keys, true))
        return AUTOBLOCK_REC_FOUND;
    WriteAll(fdOut, pRec, AUTOBLOCK_RECORD_SIZE);
    return AUTOBLOCK_REC_NEXT;
}

int CopyUnlessListed(int fdOut, PKIVOAUTOBLOCKREC pRec, char** keys)
{
    if (!Listed(*pRec, keys, false))
        WriteAll(fdOut, pRec, AUTOBLOCK_RECORD_SIZE);
    return AUTOBLOCK_REC_NEXT;
}

int Clear(int, PKIVOAUTOBLOCKREC pRec, char** keys)
{
    if (Equal(*pRec, keys[0])) {
        pRec->blockedSince = 0;
        std::memset(pRec->szAddr, 0, sizeof pRec->szAddr);
    }
    return AUTOBLOCK_REC_NEXT;
}

int Find(int, PKIVOAUTOBLOCKREC pRec, char** keys)
{
    return Equal(*pRec, keys[0]) ? AUTOBLOCK_REC_STOP : AUTOBLOCK_REC_NEXT;
}

// Up to cb bytes at off, fewer only at the end of the file; -1 on an error.
ssize_t ReadAt(int fd, void* pv, size_t cb, int64_t off)
{
    size_t got = 0;
    while (got < cb) {
        const ssize_t n = ::pread(fd, static_cast<char*>(pv) + got, cb - got, off + static_cast<int64_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// The size of the file as it is under the lock: a list that shrank since
// the caller looked must not be mapped past its end. -1 with the error set.
int64_t LockedSize(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    return st.st_size;
}

// The window of cb bytes at off: mapped, or read into the walk's one buffer,
// where *records becomes what the read found. nullptr with the error set.
void* WindowAt(const KIVOAUTOBLOCKMMAP& param, int fd, bool mapped, std::vector<KIVOAUTOBLOCKREC>& window,
               size_t cb, int64_t off, int64_t* records)
{
    if (mapped) {
        void* map = ::mmap(nullptr, cb, param.prot, param.flags, fd, off);
        if (map == MAP_FAILED) {
            KIVO_LOG(LOG_ERR, "mmap() failed!! errno=[%d/%m]", errno);
            KVLIBC_ERR_SET(ERR_MMAP_FAILED);
            return nullptr;
        }
        return map;
    }
    const ssize_t got = ReadAt(fd, window.data(), cb, off);
    if (got < 0) {
        KIVO_LOG(LOG_ERR, "read() failed!! errno=[%d/%m]", errno);
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return nullptr;
    }
    *records = got / AUTOBLOCK_RECORD_SIZE;
    return window.data();
}

}  // namespace

static_assert(sizeof(KIVOAUTOBLOCKREC) == AUTOBLOCK_RECORD_SIZE);
static_assert(AUTOBLOCK_WINDOW_SIZE == AUTOBLOCK_WINDOW_RECORDS * AUTOBLOCK_RECORD_SIZE);

PFN_AUTOBLOCK_REC RecordFunction(const KIVOAUTOBLOCKMMAP& param, int fdOut, char** keys)
{
    switch (param.op) {
    case AUTOBLOCK_OP_CUSTOM:
        return param.pfnCustom;
    case AUTOBLOCK_OP_COPY_UNLESS:
        return fdOut >= 0 && keys ? CopyUnlessEqual : nullptr;
    case AUTOBLOCK_OP_COPY_UNLISTED:
        return fdOut >= 0 && keys ? CopyUnlessListed : nullptr;
    case AUTOBLOCK_OP_CLEAR:
        // Writing into a private or read-only mapping would not reach the
        // list or would fault.
        return keys && (param.prot & PROT_WRITE) && (param.flags & MAP_SHARED) ? Clear : nullptr;
    case AUTOBLOCK_OP_FIND:
        return keys ? Find : nullptr;
    default:
        return nullptr;
    }
}

bool RecordLive(const KIVOAUTOBLOCKREC& rec, time_t now, uint32_t expire)
{
    if (rec.blockedSince == 0 || rec.szAddr[0] == '\0')
        return false;
    return expire == 0 || static_cast<uint32_t>(rec.blockedSince + expire) > now;
}

int WalkLocked(const KIVOAUTOBLOCKMMAP& param, int fd, int fdOut, char** keys)
{
    const PFN_AUTOBLOCK_REC fn = RecordFunction(param, fdOut, keys);
    if (!fn) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const int64_t size = LockedSize(fd);
    if (size < 0)
        return -1;
    const bool copying = param.op == AUTOBLOCK_OP_COPY_UNLESS || param.op == AUTOBLOCK_OP_COPY_UNLISTED;
    // Only a walk whose writes must reach the list maps it: faulting a fresh
    // list in through a mapping, window by window, cost several times the
    // copy itself, where reading it into one buffer costs what any reader pays.
    const bool mapped = (param.prot & PROT_WRITE) && (param.flags & MAP_SHARED);
    std::vector<KIVOAUTOBLOCKREC> window;
    if (!mapped)
        window.resize(static_cast<size_t>(std::min<int64_t>(size, AUTOBLOCK_WINDOW_SIZE) / AUTOBLOCK_RECORD_SIZE));
    bool found = false;
    for (int64_t off = 0; off < size; off += AUTOBLOCK_WINDOW_SIZE) {
        int64_t records = std::min<int64_t>(AUTOBLOCK_WINDOW_SIZE, size - off) / AUTOBLOCK_RECORD_SIZE;
        if (records == 0)
            break;
        const size_t cb = static_cast<size_t>(records * AUTOBLOCK_RECORD_SIZE);
        if (off + static_cast<int64_t>(cb) < param.start)
            continue;
        void* map = WindowAt(param, fd, mapped, window, cb, off, &records);
        if (!map)
            return -1;
        ScopeExit unmap{[&] {
            if (mapped)
                ::munmap(map, cb);
        }};
        auto* recs = static_cast<PKIVOAUTOBLOCKREC>(map);
        // The copying operations write each run of copied records at once:
        // one write per record made a long list slow to rebuild.
        int64_t run = -1;
        auto flush = [&](int64_t end) {
            if (run >= 0)
                WriteAll(fdOut, &recs[run], static_cast<size_t>(end - run) * AUTOBLOCK_RECORD_SIZE);
            run = -1;
        };
        for (int64_t i = 0; i < records; ++i) {
            if (off + (i + 1) * AUTOBLOCK_RECORD_SIZE < param.start ||
                !RecordLive(recs[i], param.now, param.expire)) {
                flush(i);
                continue;
            }
            if (copying) {
                if (Listed(recs[i], keys, param.op == AUTOBLOCK_OP_COPY_UNLESS)) {
                    flush(i);
                    found = true;
                } else if (run < 0) {
                    run = i;
                }
                continue;
            }
            const int answer = fn(fdOut, &recs[i], keys);
            if (answer == AUTOBLOCK_REC_STOP)
                return 1;
            if (answer == AUTOBLOCK_REC_FOUND)
                found = true;
        }
        flush(records);
    }
    if (param.op == AUTOBLOCK_OP_COPY_UNLESS)
        return found ? 0 : 1;
    return 0;
}

}  // namespace kivo::autoblock
