// Reading and making stream file headers.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace kivo::ea {

// Reads exactly cb bytes at off without moving the file position. End of file before that gives
// false like an error, and cb 0 succeeds without reading.
bool PreadAll(int fd, void* p, size_t cb, uint64_t off)
{
    auto* b = static_cast<char*>(p);
    while (cb > 0) {
        const ssize_t n = ::pread(fd, b, cb, static_cast<off_t>(off));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        b += n;
        cb -= static_cast<size_t>(n);
        off += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace kivo::ea

using namespace kivo::ea;

// Makes the header of an empty stream in memory only; nothing reaches the file until a write. The
// entry count and data length stay 0 from the memset.
int EASIInitHeader(PKIVOEAS pEas)
{
    unsigned char* h = pEas->header;
    std::memset(h, 0, KIVO_EAS_HEADER_SIZE);
    Put32(h + kHdrMagic, kAppleDoubleMagic);
    Put32(h + kHdrVersion, kVersion2);
    std::memcpy(h + kHdrFiller, "Mac OS X        ", 16);
    Put16(h + kHdrDescCount, 2);
    Put32(h + kHdrDesc1, 9);
    Put32(h + kHdrDesc1 + 4, kFinderInfoOffset);
    Put32(h + kHdrDesc2, 2);
    Put32(h + kHdrAttrMagic, kAttrMagic);
    Put32(h + kHdrDataStart, KIVO_EAS_HEADER_SIZE);
    Put32(h + kHdrTotal, KIVO_EAS_HEADER_SIZE);
    // The first descriptor spans from kFinderInfoOffset to the end of the header. The second
    // begins where the header ends, with its length left at 0.
    Put32(h + kHdrDesc1 + 8, KIVO_EAS_HEADER_SIZE - kFinderInfoOffset);
    Put32(h + kHdrDesc2 + 4, KIVO_EAS_HEADER_SIZE);
    return KIVOEASAllocEntry(pEas, 5);
}

namespace {

// The pointer and capacity are reset because KIVOEASOpen calls KIVOEASClose after a failed read,
// which would otherwise free the same table again.
void FreeEntries(PKIVOEAS pEas)
{
    for (int i = 0; i < pEas->capacity; ++i)
        std::free(pEas->pEntries[i].szName);
    std::free(pEas->pEntries);
    pEas->pEntries = nullptr;
    pEas->capacity = 0;
}

// Counts, offsets and lengths from a client-written file drive the reads
// and copies of a root process: each one is checked against the file.
int Bad(PKIVOEAS pEas, const char* what)
{
    KIVO_LOG(LOG_ERR, "not a stream file (%s)", what);
    FreeEntries(pEas);
    KVLIBC_ERR_SET(ERR_BAD_FORMAT);
    return -1;
}

}  // namespace

// Loads header and entry table, checking the fixed fields before it allocates and each entry
// before it copies the name. On success the table, names and value offsets agree with the file; on
// failure the entries are freed.
int EASIReadHeader(PKIVOEAS pEas)
{
    unsigned char* h = pEas->header;
    if (!PreadAll(pEas->fd, h, KIVO_EAS_HEADER_SIZE, 0)) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    if (Get32(h + kHdrMagic) != kAppleDoubleMagic || Get32(h + kHdrVersion) != kVersion2 ||
        Get32(h + kHdrAttrMagic) != kAttrMagic)
        return Bad(pEas, "magic");
    const uint32_t count = Count(pEas), start = DataStart(pEas), length = DataLength(pEas);
    struct stat st;
    // The sum is taken in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 and pass as short.
    if (::fstat(pEas->fd, &st) != 0 || uint64_t(st.st_size) < uint64_t(start) + length)
        return Bad(pEas, "file shorter than its data");
    // The lower bound comes first so that the subtraction cannot wrap. The last test limits the
    // table to what count entries with the longest name could fill; a count of 0 therefore allows
    // no table.
    if (start < KIVO_EAS_HEADER_SIZE || uint64_t(start) + length > 0xFFFFFFFFull ||
        start - KIVO_EAS_HEADER_SIZE > uint64_t(count) * EntrySize(255))
        return Bad(pEas, "data area");
    // The capacity is at least count, which makes pEntries[i] valid throughout the loop below.
    if (KIVOEASAllocEntry(pEas, count ? static_cast<int>(count) : 5) != 0)
        return -1;
    // The whole table in one read: it lies between the header and the data.
    std::vector<unsigned char> table(start - KIVO_EAS_HEADER_SIZE);
    if (!table.empty() && !PreadAll(pEas->fd, table.data(), table.size(), KIVO_EAS_HEADER_SIZE)) {
        FreeEntries(pEas);
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    // at walks the table and next is the offset the coming value must have. With start 1000 and
    // values of 10 and 4 bytes, the offsets must be 1000 and 1010, and next ends at 1014.
    size_t at = 0;
    uint64_t next = start;
    for (uint32_t i = 0; i < count; ++i) {
        // The fixed part takes 11 bytes: offset 4, length 4, flags 2, name length 1. at never
        // passes the table's size, so the subtraction does not wrap.
        if (table.size() - at < 11)
            return Bad(pEas, "table");
        const unsigned char* e = table.data() + at;
        KIVOEASENTRY& ent = pEas->pEntries[i];
        ent.dataOffset = Get32(e);
        ent.dataLength = Get32(e + 4);
        ent.flags = Get16(e + 8);
        ent.nameLength = e[10];
        const uint32_t size = EntrySize(ent.nameLength);
        if (ent.nameLength == 0 || table.size() - at < size)
            return Bad(pEas, "entry size");
        const char* name = reinterpret_cast<const char*>(e + 11);
        // The stored length counts the terminating zero, so "abc" has 4. The first zero must be
        // the last byte, which rejects both a missing and an embedded one.
        if (std::memchr(name, '\0', ent.nameLength) != name + ent.nameLength - 1)
            return Bad(pEas, "name");
        // Values lie back to back in table order and fill the data area.
        if (ent.dataOffset != next || next + ent.dataLength > uint64_t(start) + length)
            return Bad(pEas, "value");
        next += ent.dataLength;
        ent.szName = static_cast<char*>(std::calloc(1, ent.nameLength + 1u));
        if (!ent.szName) {
            FreeEntries(pEas);
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        std::memcpy(ent.szName, name, ent.nameLength);
        at += size;
    }
    // No slack is accepted: the entries must use up the table and the values the data area.
    if (at != table.size() || next != uint64_t(start) + length)
        return Bad(pEas, "lengths");
    return 0;
}
