// What the stream file operations share: the header image's fields and
// the table's byte form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kivo_ea.h"

namespace kivo::ea {

// Offsets in the 120-byte header image.
constexpr size_t kHdrMagic = 0, kHdrVersion = 4, kHdrFiller = 8, kHdrDescCount = 24, kHdrDesc1 = 26,
                 kHdrDesc2 = 38, kHdrFinderInfo = 50, kHdrAttrMagic = 84, kHdrDebugTag = 88, kHdrTotal = 92,
                 kHdrDataStart = 96, kHdrDataLength = 100, kHdrFlags = 116, kHdrCount = 118;
constexpr uint32_t kAppleDoubleMagic = 0x00051607, kVersion2 = 0x00020000, kAttrMagic = 0x41545452;
constexpr uint32_t kFinderInfoOffset = 50;

inline uint32_t Get32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint16_t Get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline void Put32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
inline void Put16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

inline uint16_t Count(const KIVOEAS* e)
{
    return Get16(e->header + kHdrCount);
}
inline uint32_t DataStart(const KIVOEAS* e)
{
    return Get32(e->header + kHdrDataStart);
}
inline uint32_t DataLength(const KIVOEAS* e)
{
    return Get32(e->header + kHdrDataLength);
}

// Bytes of a table entry: 11 fixed bytes and the name, rounded up to 4.
inline uint32_t EntrySize(uint32_t nameLength)
{
    return (nameLength + 14) & ~3u;
}

// Reads or writes exactly cb bytes at the descriptor's position; false on a
// short transfer.
bool ReadAll(int fd, void* p, size_t cb);
bool WriteAll(int fd, const void* p, size_t cb);
bool PreadAll(int fd, void* p, size_t cb, uint64_t off);

}  // namespace kivo::ea

// A new header with 5 free slots.
int EASIInitHeader(PKIVOEAS pEas);
// The header and table of an existing file, checked before any of it is used.
int EASIReadHeader(PKIVOEAS pEas);
