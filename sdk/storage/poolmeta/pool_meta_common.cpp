#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"

namespace kivo::storage::poolmeta {
namespace {

// Records read a batch at a time: a pool of a thousand volumes is one
// second's work for a thousand small reads, not for a few large ones. The
// batch doubles from read to read, so that a search that ends early reads
// little and a whole walk makes few reads.
constexpr unsigned kFirstBatch = 32;
constexpr unsigned kLastBatch = 256;

// A field of a record: up to 1024 characters, its end not needed.
std::string_view FieldText(const char* f)
{
    return std::string_view(f, strnlen(f, POOL_META_FIELD_SIZE));
}

}  // namespace

int Walk(const POOL_META& meta, const std::function<bool(unsigned slot, std::string_view key, std::string_view value)>& fn,
         long* pFirstDeleted, unsigned* pNext)
{
    if (pFirstDeleted)
        *pFirstDeleted = -1;
    // Filled by the reads alone: no bytes of it are looked at before.
    const std::unique_ptr<char[]> buf(new char[static_cast<size_t>(std::min<unsigned>(kLastBatch, meta.counts)) *
                                               POOL_META_RECORD_SIZE]);
    unsigned slot = 0, live = 0, first = 0, have = 0, batch = kFirstBatch;
    int ret = 0;
    while (live < meta.counts) {
        if (slot >= first + have) {
            // Never more than the live records still to come, deleted ones aside.
            const unsigned want = std::min<unsigned>(batch, meta.counts - live);
            batch = std::min(2 * batch, kLastBatch);
            const ssize_t n = ::pread(meta.fd, buf.get(), static_cast<size_t>(want) * POOL_META_RECORD_SIZE,
                                      SlotOffset(slot));
            if (n < POOL_META_RECORD_SIZE) {
                STORAGE_LOG(LOG_ERR, "Failed to kivo-block string: ret = %d(total should be %d), errno=%m",
                            static_cast<int>(n), POOL_META_FIELD_SIZE);
                STORAGE_LOG(LOG_ERR, "failed to read meta from %s ", meta.szPath);
                return -1;
            }
            first = slot;
            have = static_cast<unsigned>(n / POOL_META_RECORD_SIZE);
        }
        const char* rec = buf.get() + static_cast<size_t>(slot - first) * POOL_META_RECORD_SIZE;
        const std::string_view key = FieldText(rec), value = FieldText(rec + POOL_META_FIELD_SIZE);
        if (key == POOL_META_DELETED) {
            if (pFirstDeleted && *pFirstDeleted < 0)
                *pFirstDeleted = static_cast<long>(slot);
            ++slot;
            continue;
        }
        ++live;
        const bool stop = fn(slot, key, value);
        ++slot;
        if (stop) {
            ret = 1;
            break;
        }
    }
    if (pNext)
        *pNext = slot;
    return ret;
}

bool WriteField(int fd, long long offset, const char* text)
{
    char buf[POOL_META_FIELD_SIZE] = {};
    CopyCut(buf, sizeof buf, text ? text : "");
    const ssize_t n = ::pwrite(fd, buf, sizeof buf, offset);
    if (n != static_cast<ssize_t>(sizeof buf)) {
        STORAGE_LOG(LOG_ERR, "Failed to write string: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                    POOL_META_FIELD_SIZE);
        return false;
    }
    return true;
}

}  // namespace kivo::storage::poolmeta
