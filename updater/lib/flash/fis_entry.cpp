/*
 * Converts flash directory entries between their 256-byte stored form and the structs used in
 * memory, and supplies the directory's erase block size. Numbers are stored big-endian and are
 * assembled by shifts, so the result does not depend on the processor's byte order.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

static_assert(sizeof(FIS_IMAGE_DESC) == FIS_IMAGE_DESC_SIZE, "a directory entry is 256 bytes");

namespace updt::flash {
namespace {

// The bytes 00 04 00 00 give 0x00040000.
uint32_t GetBe32(const unsigned char* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutBe32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace

// Reads 256 bytes at p: the name, five numbers from offset 16, the padding from 36, and two
// checksums in the last eight bytes. EncodeFisEntry must keep the same offsets.
void DecodeFisEntry(const unsigned char* p, FIS_IMAGE_DESC* out)
{
    std::memcpy(out->name, p, sizeof out->name);
    out->flash_base = GetBe32(p + 16);
    out->mem_base = GetBe32(p + 20);
    out->size = GetBe32(p + 24);
    out->entry_point = GetBe32(p + 28);
    out->data_length = GetBe32(p + 32);
    std::memcpy(out->_pad, p + 36, sizeof out->_pad);
    out->desc_cksum = GetBe32(p + 248);
    out->file_cksum = GetBe32(p + 252);
}

// The checksums are written as they stand in the entry; a changed field does not update them here.
void EncodeFisEntry(const FIS_IMAGE_DESC& e, unsigned char* p)
{
    std::memcpy(p, e.name, sizeof e.name);
    PutBe32(p + 16, e.flash_base);
    PutBe32(p + 20, e.mem_base);
    PutBe32(p + 24, e.size);
    PutBe32(p + 28, e.entry_point);
    PutBe32(p + 32, e.data_length);
    std::memcpy(p + 36, e._pad, sizeof e._pad);
    PutBe32(p + 248, e.desc_cksum);
    PutBe32(p + 252, e.file_cksum);
}

// A name may fill its whole field without a terminating null, so the length is bounded by the
// field.
std::string EntryName(const FIS_IMAGE_DESC& e)
{
    return std::string(e.name, strnlen(e.name, sizeof e.name));
}

KIVOMTD_FIS_ENTRY MakeFisEntry(const char* szName, uint32_t start, uint32_t size, uint32_t datalen)
{
    KIVOMTD_FIS_ENTRY e;
    std::memset(&e, 0, sizeof e);
    // Copying at most one byte less than the field leaves a zero from the memset as terminator; a
    // longer name is cut, and a null one stays empty.
    if (szName)
        std::memcpy(e.name, szName, strnlen(szName, sizeof e.name - 1));
    e.start = start;
    e.size = size;
    e.datalen = datalen;
    return e;
}

// Takes the caller's log site, so log lines and the error code point to the caller. *pErase is set
// only on success.
bool DirectoryEraseSize(const kivo::LogSite& site, uint32_t* pErase)
{
    const char* szDirDevice = SzUPDTGetDeviceByName(SZ_UPDT_FIS_DIRECTORY);
    KIVOMTD_INFO info = {};
    if (!szDirDevice ||
        !WithAttempts([&] { return KIVOMTDGetDeviceInfo(szDirDevice, &info, sizeof info); })) {
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line, "fail to get device info");
        KVLIBCErrSet(ERR_IO, site.file, site.line);
        return false;
    }
    // UPDTCheckPartitionInfo takes remainders by this value, so zero would make it divide by zero.
    if (info.erasesize == 0) {
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line, "gEraseBlockSize == 0");
        KVLIBCErrSet(ERR_BAD_FORMAT, site.file, site.line);
        return false;
    }
    *pErase = info.erasesize;
    return true;
}

}  // namespace updt::flash
