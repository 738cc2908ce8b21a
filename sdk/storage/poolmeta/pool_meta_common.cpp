#include <cstring>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"

namespace kivo::storage::poolmeta {
namespace {

// A field read whole: up to 1024 characters, so one byte more for the end.
bool ReadField(const POOL_META& meta, long long offset, std::string& out)
{
    char buf[POOL_META_FIELD_SIZE + 1];
    const ssize_t n = ::pread(meta.fd, buf, POOL_META_FIELD_SIZE, offset);
    if (n != POOL_META_FIELD_SIZE) {
        STORAGE_LOG(LOG_ERR, "Failed to kivo-block string: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                    POOL_META_FIELD_SIZE);
        STORAGE_LOG(LOG_ERR, "failed to read meta from %s ", meta.szPath);
        return false;
    }
    buf[POOL_META_FIELD_SIZE] = '\0';
    out.assign(buf);
    return true;
}

}  // namespace

int Walk(const POOL_META& meta,
         const std::function<bool(unsigned slot, const std::string& key, const std::string& value)>& fn,
         long* pFirstDeleted, unsigned* pNext)
{
    if (pFirstDeleted)
        *pFirstDeleted = -1;
    unsigned slot = 0, live = 0;
    std::string key, value;
    int ret = 0;
    while (live < meta.counts) {
        if (!ReadField(meta, SlotOffset(slot), key) || !ReadField(meta, SlotOffset(slot) + POOL_META_FIELD_SIZE, value))
            return -1;
        if (key == POOL_META_DELETED) {
            if (pFirstDeleted && *pFirstDeleted < 0)
                *pFirstDeleted = static_cast<long>(slot);
            ++slot;
            continue;
        }
        ++live;
        if (fn(slot, key, value)) {
            ret = 1;
            ++slot;
            break;
        }
        ++slot;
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
