/*
 * Takes one value out of the middle of the data area by moving its entry to the end, or removing
 * it when bRemove is set. The rearranged data goes to the caller's buffer and the table and header
 * change in memory; writing them to the file is left to the caller.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::ea;

extern "C" int KIVOEASUpdateEntry(PKIVOEAS pEas, int index, void *pBuf, uint32_t cbBuf, int bRemove)
{
    if (!pEas || pEas->fd < 0 || index < 0 || index >= Count(pEas) || !pBuf) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const uint16_t count = Count(pEas);
    const uint32_t start = DataStart(pEas), length = DataLength(pEas);
    KIVOEASENTRY moved = pEas->pEntries[index];
    const uint32_t off = moved.dataOffset, len = moved.dataLength;
    if (cbBuf < (bRemove ? length - len : length)) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // The data area without the value, then (unless it goes) the value.
    auto *b = static_cast<unsigned char *>(pBuf);
    // With start 100, length 60 and a value of 10 bytes at 120, before is 20 and after is 30. The
    // value itself lands at position 50 in the buffer.
    const uint32_t before = off - start, after = start + length - (off + len);
    if (!PreadAll(pEas->fd, b, before, start) || !PreadAll(pEas->fd, b + before, after, uint64_t(off) + len) ||
        (!bRemove && !PreadAll(pEas->fd, b + before + after, len, off))) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    // Later entries slide down a slot and their data back by len, which keeps the values back to
    // back in table order. In the example above the moved value ends up at 150.
    if (index != count - 1) {
        for (int i = index; i < count - 1; ++i) {
            pEas->pEntries[i] = pEas->pEntries[i + 1];
            pEas->pEntries[i].dataOffset -= len;
        }
        pEas->pEntries[count - 1] = moved;
        pEas->pEntries[count - 1].dataOffset = start + length - len;
    }
    if (!bRemove)
        return 0;
    // One entry fewer shortens the table, so all the data moves forward by that entry's size.
    const uint32_t size = EntrySize(moved.nameLength);
    for (int i = 0; i < count; ++i)
        pEas->pEntries[i].dataOffset -= size;
    std::free(pEas->pEntries[count - 1].szName);
    std::memset(&pEas->pEntries[count - 1], 0, sizeof(KIVOEASENTRY));
    Put32(pEas->header + kHdrDataLength, length - len);
    Put16(pEas->header + kHdrCount, static_cast<uint16_t>(count - 1));
    // The first entry's offset is the new start of the data; with no entry left the data begins
    // right after the header.
    Put32(pEas->header + kHdrDataStart, count > 1 ? pEas->pEntries[0].dataOffset : KIVO_EAS_HEADER_SIZE);
    return 0;
}
