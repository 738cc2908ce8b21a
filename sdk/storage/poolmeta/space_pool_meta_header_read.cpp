/*
 * Reads the metadata header in sequence from the current file position: magic, version, then
 * record count. The caller must have placed the descriptor at the header. The magic is stored but
 * not compared here, and a failure part way leaves the earlier fields filled.
 */
#include <cstdint>
#include <unistd.h>

#include "../util/internal.h"
#include "kivo_pool_meta.h"
#include "kvlib_error.h"

namespace {

// Reads four bytes, most significant first, whatever the host's byte order: 00 00 01 02 gives 258.
// The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not reach
// a sign bit. A short read gives 0 and false.
bool ReadInt(int fd, unsigned int* v)
{
    unsigned char b[4];
    const ssize_t n = ::read(fd, b, sizeof b);
    if (n != 4) {
        *v = 0;
        STORAGE_LOG(LOG_ERR, "Failed to kivo-block int: ret = %d(total should be %d), errno=%m", static_cast<int>(n), 4);
        return false;
    }
    *v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return true;
}

}  // namespace

extern "C" int KIVOSpacePoolMetaHeaderRead(int fd, PPOOL_META pHeader)
{
    if (fd < 0 || !pHeader) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const ssize_t n = ::read(fd, pHeader->szMagic, sizeof pHeader->szMagic);
    if (n != static_cast<ssize_t>(sizeof pHeader->szMagic)) {
        STORAGE_LOG(LOG_ERR, "Failed to kivo-block string: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                    static_cast<int>(sizeof pHeader->szMagic));
        STORAGE_LOG(LOG_ERR, "failed to read magic");
        return -1;
    }
    if (!ReadInt(fd, &pHeader->version)) {
        STORAGE_LOG(LOG_ERR, "failed to read version");
        return -1;
    }
    if (!ReadInt(fd, &pHeader->counts)) {
        STORAGE_LOG(LOG_ERR, "failed to read counts");
        return -1;
    }
    return 0;
}
