/*
 * Shrinks a log file to a byte limit by dropping its oldest records and replacing it with an
 * unwrapped copy. Under the lock, a walk of the ring collects the offset and length of each
 * record, oldest first. Enough of them are skipped from the front, and the rest are copied behind
 * a new header in memory. The replacement starts only once that copy is complete, so a failed read
 * never reaches it.
 */
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

namespace {

struct Span {
    int32_t off;
    uint16_t cb;
};

}  // namespace

extern "C" int KIVOLogFileCut(const char *szPath, int cbMax)
{
    if (!szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Under the writers' lock: none of them can append to the file that is
    // about to be replaced, and each reopens the new one after the rename.
    LockedLog log;
    if (OpenLocked(szPath, O_RDONLY, 10, log) != OpenResult::kOk)
        return -1;
    const int fd = log.fd.get();
    struct stat st;
    if (fstat(fd, &st) != 0) {
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    // Another cut may have come first.
    if (st.st_size <= cbMax)
        return 0;

    int32_t head = KIVOLogHeadGet(fd);
    int32_t tail = KIVOLogTailGet(fd);
    // Positions that cannot be read are replaced by those of an empty ring, and the cut goes on.
    if (head < 0 || tail < 0)
        head = tail = KIVO_LOG_HEADER_SIZE;
    const bool wrapped = tail < head;
    try {
        std::vector<Span> records;
        if (RingInFile(head, tail, st.st_size))
            WalkRing(fd, st.st_size, head, tail,
                     [&](int32_t off, uint16_t cb) { records.push_back({off, cb}); });
        else
            KIVO_LOG(LOG_ERR, "log file %s has head %d and tail %d outside its %lld bytes, nothing kept",
                     szPath, head, tail, static_cast<long long>(st.st_size));

        // The oldest records go until the dropped lengths reach the excess.
        const int64_t excess = static_cast<int64_t>(st.st_size) - cbMax;
        // Only whole records go. With an excess of 100 and records of 60 bytes each, two are
        // dropped: 60 is still short, 120 is enough. If the records run out first, only the header
        // is left, even when cbMax is smaller than that.
        size_t first = 0;
        for (int64_t dropped = 0; first < records.size() && dropped < excess; ++first)
            dropped += records[first].cb;

        std::string content(KIVO_LOG_HEADER_SIZE, '\0');
        for (size_t i = first; i < records.size(); ++i) {
            const size_t at = content.size();
            content.resize(at + records[i].cb);
            if (!ReadAt(fd, records[i].off, content.data() + at, records[i].cb)) {
                KVLIBC_ERR_SET(ERR_READ_FAILED);
                return -1;
            }
        }
        std::memcpy(content.data(), KIVO_LOG_MAGIC, 4);
        // The copy starts with the oldest kept record, so head is the header size and tail the end
        // of the content. With nothing kept the two are equal, which is the empty ring.
        Store32(content.data() + kOffHead, KIVO_LOG_HEADER_SIZE);
        Store32(content.data() + kOffTail, static_cast<uint32_t>(content.size()));

        kivo::FileRewrite rewrite;
        if (rewrite.Begin(szPath, nullptr, 0600) != 0)
            return -1;
        if (!rewrite.Write(content) || rewrite.Commit() != 0) {
            if (wrapped)
                KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c : line 533");
            else
                KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c : line %d", 171);
            return -1;
        }
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}
