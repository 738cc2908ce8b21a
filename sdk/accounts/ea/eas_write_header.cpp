/*
 * Writes an open stream file's header image and entry table from offset 0, after recomputing the
 * header fields that follow from where the data ends. The header goes out first and the table
 * continues from the file position it leaves, gathered in a 1 KB buffer to save writes. The data
 * behind the table is not written here.
 */
#include <cstring>
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::ea;

extern "C" int KIVOEASWriteHeader(PKIVOEAS pEas)
{
    if (!pEas || pEas->fd < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    unsigned char *h = pEas->header;
    const uint32_t total = DataStart(pEas) + DataLength(pEas);
    Put32(h + kHdrTotal, total);
    // The first descriptor's length counts from offset 50 to the end of the data: a total of 200
    // gives 150. The second descriptor then starts at that end with length 0.
    Put32(h + kHdrDesc1 + 8, total - kFinderInfoOffset);
    Put32(h + kHdrDesc2 + 4, total);
    Put32(h + kHdrDesc2 + 8, 0);
    if (lseek(pEas->fd, 0, SEEK_SET) != 0 || !WriteAll(pEas->fd, h, KIVO_EAS_HEADER_SIZE)) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    unsigned char buf[1024];
    size_t used = 0;
    std::memset(buf, 0, sizeof buf);
    for (int i = 0; i < Count(pEas); ++i) {
        const KIVOEASENTRY &e = pEas->pEntries[i];
        const uint32_t size = EntrySize(e.nameLength);
        // An entry is not split between buffers: one that does not fit flushes the buffer first.
        // Clearing the buffer again keeps the padding zero; a 6-byte name fills 17 bytes of a
        // 20-byte entry.
        if (used + size > sizeof buf) {
            if (!WriteAll(pEas->fd, buf, used)) {
                KVLIBC_ERR_SET(ERR_WRITE_FAILED);
                return -1;
            }
            std::memset(buf, 0, sizeof buf);
            used = 0;
        }
        unsigned char *p = buf + used;
        Put32(p, e.dataOffset);
        Put32(p + 4, e.dataLength);
        Put16(p + 8, e.flags);
        p[10] = e.nameLength;
        std::memcpy(p + 11, e.szName, e.nameLength);
        used += size;
    }
    if (used && !WriteAll(pEas->fd, buf, used)) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
