/*
 * Writes a named value into a stream. KIVOEASWrite checks the request and the lock, looks up the
 * name and hands over to Append or Replace. Both read the data area into memory, change it
 * together with the table and header, and let WriteOut rewrite the file. When writing fails, the
 * record in memory is returned to its earlier entries and header.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::ea;

namespace {

// The record as it was, put back when the write fails before the file was
// touched or while it was rewritten.
struct Snapshot {
    // The copy is shallow: names are shared with the live table, so they must not be freed while a
    // Restore may follow.
    explicit Snapshot(PKIVOEAS p) : eas(p), entries(p->pEntries, p->pEntries + p->capacity)
    {
        std::memcpy(header, p->header, sizeof header);
    }
    // Needs a table of at least the old capacity. It concerns only the record in memory, not the
    // file.
    void Restore()
    {
        std::memcpy(eas->header, header, sizeof header);
        std::copy(entries.begin(), entries.end(), eas->pEntries);
    }
    PKIVOEAS eas;
    unsigned char header[KIVO_EAS_HEADER_SIZE];
    std::vector<KIVOEASENTRY> entries;
};

// The header goes first, since WriteAll is given no offset and continues at the file position.
int WriteOut(PKIVOEAS pEas, const std::vector<unsigned char> &area)
{
    if (KIVOEASWriteHeader(pEas) != 0)
        return -1;
    if (!area.empty() && !WriteAll(pEas->fd, area.data(), area.size())) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return KIVOEASFlush(pEas);
}

// A new entry after the others, its data after theirs: cbData, or -1.
int Append(PKIVOEAS pEas, const Snapshot &before, const char *szName, const void *pData, uint32_t cbData,
           uint32_t offset, int flags)
{
    const uint32_t start = DataStart(pEas), length = DataLength(pEas);
    std::vector<unsigned char> area;
    // Reported through errno alone; the library code stays at the ERR_NOT_FOUND of the search.
    if (flags & KIVO_EAS_NO_CREATE) {
        errno = ENOENT;
        return -1;
    }
    const uint16_t count = Count(pEas);
    const uint32_t nameLength = static_cast<uint32_t>(std::strlen(szName)) + 1, size = EntrySize(nameLength);
    // The count is a 16-bit field, and the finished file must stay within 0x7FFFFFFF bytes.
    if (count == 0xFFFF || uint64_t(start) + length + size + offset + cbData > 0x7FFFFFFFull) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The old values are read in full before writing, because the longer table will cover the
    // place where they begin.
    area.resize(length);
    if (length && !PreadAll(pEas->fd, area.data(), length, start)) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    // Bytes before offset become zeros and belong to the value: offset 4 with 3 bytes makes a
    // value of 7.
    area.resize(size_t(length) + offset, 0);
    area.insert(area.end(), static_cast<const unsigned char *>(pData),
                static_cast<const unsigned char *>(pData) + cbData);
    char *name = static_cast<char *>(std::malloc(nameLength));
    if (!name || (count == pEas->capacity && KIVOEASAllocEntry(pEas, 5) != 0)) {
        std::free(name);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::memcpy(name, szName, nameLength);
    // The table in front grows by one entry, so every value moves back by size. With start 100,
    // length 60 and size 20, the data starts at 120 and the new value at 180.
    for (int i = 0; i < count; ++i)
        pEas->pEntries[i].dataOffset += size;
    pEas->pEntries[count] = {start + length + size, offset + cbData, 0, static_cast<uint8_t>(nameLength), name};
    Put16(pEas->header + kHdrCount, static_cast<uint16_t>(count + 1));
    Put32(pEas->header + kHdrDataStart, start + size);
    Put32(pEas->header + kHdrDataLength, length + offset + cbData);
    if (WriteOut(pEas, area) != 0) {
        // The grown table keeps its slots; the new one is empty again.
        std::free(name);
        std::memset(&pEas->pEntries[count], 0, sizeof(KIVOEASENTRY));
        for (int i = 0; i < count; ++i)
            pEas->pEntries[i].dataOffset -= size;
        std::memcpy(pEas->header, before.header, sizeof before.header);
        return -1;
    }
    return static_cast<int>(cbData);
}

// The entry k moved last and its data written at offset, grown as needed:
// cbData, or -1 with the record as it was.
int Replace(PKIVOEAS pEas, Snapshot &before, int k, const void *pData, uint32_t cbData, uint32_t offset, int flags)
{
    const uint32_t start = DataStart(pEas), length = DataLength(pEas);
    std::vector<unsigned char> area;
    // An existing name without the replace flag is refused, except that a write of 0 bytes counts
    // as done.
    if (!(flags & KIVO_EAS_REPLACE)) {
        errno = EEXIST;
        return cbData == 0 ? 0 : -1;
    }
    // The extra byte gives area a non-null pointer even when length is 0, as KIVOEASUpdateEntry
    // rejects a null buffer.
    area.resize(size_t(length) + 1);
    if (KIVOEASUpdateEntry(pEas, k, area.data(), length, 0) != 0)
        return -1;
    area.resize(length);
    // The value is now last, so it can grow without shifting any other.
    KIVOEASENTRY &e = pEas->pEntries[Count(pEas) - 1];
    if (uint64_t(offset) + cbData > e.dataLength) {
        // Ten bytes written with 5 at offset 8 grow by 3 to 13. A write that ends inside the value
        // keeps the rest; nothing is shortened here.
        const uint32_t d = offset + cbData - e.dataLength;
        if (uint64_t(start) + length + d > 0x7FFFFFFFull) {
            before.Restore();
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        e.dataLength += d;
        Put32(pEas->header + kHdrDataLength, length + d);
        area.resize(area.size() + d, 0);
    }
    if (cbData)
        std::memcpy(area.data() + (e.dataOffset - start) + offset, pData, cbData);
    if (WriteOut(pEas, area) != 0) {
        before.Restore();
        return -1;
    }
    return static_cast<int>(cbData);
}

}  // namespace

extern "C" int KIVOEASWrite(PKIVOEAS pEas, const char *szName, const void *pData, uint32_t cbData, uint32_t offset,
                            int flags)
{
    // The sum is bounded because cbData is returned as an int, with -1 kept for failure.
    if (!pEas || !szName || pEas->fd < 0 || (!pData && cbData != 0) || !*szName ||
        std::strlen(szName) > KIVO_EAS_NAME_MAX || uint64_t(offset) + cbData > 0x7FFFFFFFull) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (pEas->lockMode != KIVO_EAS_LOCK_WRITE) {
        KVLIBC_ERR_SET(ERR_PERMISSION_DENIED);
        return -1;
    }
    // A -1 means a new entry only together with ERR_NOT_FOUND.
    const int k = KIVOEASSearch(pEas, szName);
    if (k < 0 && KVLIBCErrGet() != ERR_NOT_FOUND)
        return -1;
    // The vectors can throw, and no exception may leave a function with C linkage.
    try {
        Snapshot before(pEas);
        if (k < 0)
            return Append(pEas, before, szName, pData, cbData, offset, flags);
        return Replace(pEas, before, k, pData, cbData, offset, flags);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
