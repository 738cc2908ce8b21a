/*
 * Turns a packed cache record back into a share. The record is checked in full first, then its
 * string area is copied behind the struct in one heap block and the offsets become pointers into
 * that copy. The caller's block is reused or grown.
 */
#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_string.h"

using namespace kivo::share;

namespace {

// Every word the record's own fields stand on, checked against the value
// before anything is copied: a cache file is in /tmp and may be damaged.
bool Sound(const unsigned char *b, size_t cb)
{
    if (cb <= KIVO_SHARE_PACK_HEADER || cb > 0x7FFFFFFF)
        return false;
    const size_t cbData = cb - 4;
    // The two size words must agree with the value's real length: a record of 300 bytes carries
    // 300 and 296.
    if (GetWord(b + kPackSize) != cb || GetWord(b + kPackCbData) != cbData || b[cb - 1] != '\0')
        return false;
    for (int i = 0; i < kStrings; ++i) {
        const uint32_t off = GetWord(b + kPackName + 4 * i);
        // The last byte is a NUL, so every offset in the area has its end.
        if (off < KIVO_SHARE_PACK_RECORD || off >= cbData)
            return false;
    }
    // Offsets count from byte 4 of the record. An empty name is refused.
    return b[4 + GetWord(b + kPackName)] != '\0';
}

}  // namespace

extern "C" int KIVOShareDBUnPack(const KIVOSHAREPACK *pPack, int cbPack, PKIVOSHARE *ppShare)
{
    if (!pPack || !ppShare || cbPack <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const auto *b = pPack->bytes;
    const size_t cb = static_cast<size_t>(cbPack);
    if (!Sound(b, cb)) {
        KIVO_LOG(LOG_ERR, "damaged share record of %d bytes", cbPack);
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    const size_t area = cb - KIVO_SHARE_PACK_HEADER;
    const size_t need = sizeof(KIVOSHARE) + area;
    // A null *ppShare starts with size 0. Otherwise cbAlloc tells how large the block already is,
    // so it has to match the real allocation.
    void *block = *ppShare;
    size_t cbAlloc = block ? static_cast<size_t>((*ppShare)->cbAlloc) : 0;
    if (KVLIBCCheckAndRealloc(&block, &cbAlloc, need) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCCheckAndRealloc failed. kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    auto *p = static_cast<PKIVOSHARE>(block);
    *ppShare = p;
    char *const area0 = reinterpret_cast<char *>(p) + sizeof(KIVOSHARE);
    std::memcpy(area0, b + KIVO_SHARE_PACK_HEADER, area);
    // The kStrings pointers are filled as an array, so they must stay adjacent in KIVOSHARE, from
    // szName on and in the order of the packed offsets. An offset equal to KIVO_SHARE_PACK_RECORD
    // gives the first copied byte.
    char **strings = &p->szName;
    for (int i = 0; i < kStrings; ++i)
        strings[i] = area0 + (GetWord(b + kPackName + 4 * i) - KIVO_SHARE_PACK_RECORD);
    p->fType = static_cast<int>(GetWord(b + kPackFType));
    p->browseable = static_cast<int>(GetWord(b + kPackBrowseable));
    p->ftpFlags = static_cast<int>(GetWord(b + kPackFtpFlags));
    p->statusFlags = GetWord(b + kPackStatus);
    p->lenEncKey = static_cast<int>(GetWord(b + kPackLenEncKey));
    p->cbAlloc = static_cast<int>(cbAlloc);
    p->cbData = static_cast<int>(need);
    return 0;
}
