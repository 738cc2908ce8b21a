/*
 * Writes the metadata header in the order KIVOSpacePoolMetaHeaderRead expects: magic, version,
 * record count. Writing starts at the current file position, so a caller replacing a header must
 * seek to the start first. The three writes are separate, and a failure leaves the earlier ones in
 * place.
 */
#include <cstdint>
#include <unistd.h>

#include "../util/internal.h"
#include "kivo_pool_meta.h"
#include "kvlib_error.h"

namespace {

// Stores the number most significant byte first, the inverse of ReadInt: 258 is written as 00 00
// 01 02. The casts keep the low eight bits of each shifted value.
bool WriteInt(int fd, unsigned int v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    const ssize_t n = ::write(fd, b, sizeof b);
    if (n != 4) {
        STORAGE_LOG(LOG_ERR, "Failed to write string: ret = %d(total should be %d), errno=%m", static_cast<int>(n), 4);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int KIVOSpacePoolMetaHeaderSet(PPOOL_META pMeta)
{
    if (!pMeta || pMeta->fd < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const ssize_t n = ::write(pMeta->fd, pMeta->szMagic, sizeof pMeta->szMagic);
    if (n != static_cast<ssize_t>(sizeof pMeta->szMagic)) {
        STORAGE_LOG(LOG_ERR, "Failed to write string: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                    static_cast<int>(sizeof pMeta->szMagic));
        // The precision bounds the print, as the magic is a fixed-size array that need not end in
        // a NUL.
        STORAGE_LOG(LOG_ERR, "failed to write magic (%.64s)", pMeta->szMagic);
        return -1;
    }
    if (!WriteInt(pMeta->fd, pMeta->version)) {
        STORAGE_LOG(LOG_ERR, "failed to write version (%u)", pMeta->version);
        return -1;
    }
    if (!WriteInt(pMeta->fd, pMeta->counts)) {
        STORAGE_LOG(LOG_ERR, "failed to write counts (%u)", pMeta->counts);
        return -1;
    }
    return 0;
}
