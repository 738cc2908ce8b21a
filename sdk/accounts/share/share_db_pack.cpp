/*
 * Flattens a share into one zeroed block: four leading bytes, the fixed record, then the strings.
 * A first pass sizes the string area and a second copies the strings and writes their offsets,
 * which count from byte 4 of the block. The caller owns the block, which comes from calloc.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"

using namespace kivo::share;

extern "C" PKIVOSHAREPACK KIVOShareDBPack(const KIVOSHARE *pShare)
{
    if (!pShare || !pShare->szName || !*pShare->szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    size_t area = 0;
    // Must skip the same strings as the copying loop, or top would not end at the start of the
    // string area.
    for (int i = 0; i < kStrings; ++i) {
        const char *s = Strings(pShare)[i];
        if (s && *s)
            area += std::strlen(s) + 1;
    }
    const size_t cbData = KIVO_SHARE_PACK_RECORD + area;
    const size_t size = cbData + 4;
    auto *b = static_cast<unsigned char *>(std::calloc(1, size));
    if (!b) {
        KIVO_LOG(LOG_ERR, "errno=%d/%m, malloc failed.\n", errno);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // Strings go downward from the end in record order, the name last; an
    // empty one points at the NUL that ends the name.
    size_t top = size;
    for (int i = 0; i < kStrings; ++i) {
        const char *s = Strings(pShare)[i];
        // Counted from byte 4, cbData - 1 is the last byte of the block. With only the name "a"
        // and a record of R bytes, the name is at offset R and the empty strings at R + 1.
        uint32_t off = static_cast<uint32_t>(cbData - 1);
        if (s && *s) {
            const size_t n = std::strlen(s) + 1;
            top -= n;
            std::memcpy(b + top, s, n);
            off = static_cast<uint32_t>(top - 4);
        }
        PutWord(b + kPackName + 4 * i, off);
    }
    PutWord(b + kPackReserved, 0);
    PutWord(b + kPackFType, static_cast<uint32_t>(pShare->fType));
    PutWord(b + kPackBrowseable, static_cast<uint32_t>(pShare->browseable));
    PutWord(b + kPackFtpFlags, static_cast<uint32_t>(pShare->ftpFlags));
    PutWord(b + kPackStatus, pShare->statusFlags);
    PutWord(b + kPackSize, static_cast<uint32_t>(size));
    PutWord(b + kPackCbData, static_cast<uint32_t>(cbData));
    PutWord(b + kPackLenEncKey, static_cast<uint32_t>(pShare->lenEncKey));
    return reinterpret_cast<PKIVOSHAREPACK>(b);
}
