// What the stream file operations share: the header image's fields and
// the table's byte form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kivo_cxx/raii.h"
#include "kivo_ea.h"
#include "kivo_sdk_error.h"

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

// Reads exactly cb bytes at off; false on a short read.
bool PreadAll(int fd, void* p, size_t cb, uint64_t off);
using kivo::WriteAll;

}  // namespace kivo::ea

// A new header with 5 free slots.
int EASIInitHeader(PKIVOEAS pEas);
// The header and table of an existing file, checked before any of it is used.
int EASIReadHeader(PKIVOEAS pEas);

namespace kivo::ea {

// True when lstat finds something at the path.
bool Exists(const char* szPath);
// The kind of the file system holding the path's directory (a bare name:
// the name itself when it exists, else the working directory); -1 with
// 0x2A00 when it cannot be told.
int ParentFsType(const char* szPath);
inline bool Companions(int fsType)
{
    return fsType == KIVO_EA_FS_FAT || fsType == KIVO_EA_FS_NTFS;
}
// The notices of a change: the media indexer with mediaOp and the
// file-index queue with findexOp, as the flags ask (NULL: both).
void Notify(const char* szPath, const char* szOther, int mediaOp, int findexOp, const int* pIndexFlags);
// Removes the side files of the old layout (a) and of the current one (b).
int RemoveOldLayout(const char* szPath);
int RemoveCurrentLayout(const char* szPath, bool bKeepResource);

}  // namespace kivo::ea

namespace kivo::ea {

// Writes a new file at szDst through a temporary name beside it (never
// following a link, mode 0777 as the file services expect) and renames it
// into place. fill(fd) writes the content and returns 0 or a copy code.
// The copy code of the first failure, or 0.
int WriteThroughTemp(const char* szDst, int (*fill)(int fd, void* ctx), void* ctx);
// Copies the bytes of szSrc to szDst that way: 0, or a copy code.
int CopyFile(const char* szSrc, const char* szDst);
// The copy code of a failed read or write (errno): -13 EIO, -9 ENOSPC, -5.
int IoCode(bool bWrite);

}  // namespace kivo::ea

namespace kivo::ea {

// The two-entry companion of an AppleDouble source with nDesc descriptors:
// its header (the source's filler kept), Finder Info at 50 and the resource
// fork at 82, taken from the source at finderAt and forkAt.
struct TwoEntry {
    int in;
    const unsigned char* header;
    uint32_t nDesc;
    uint32_t finderAt, forkAt;
};
// A fill function of WriteThroughTemp; ctx is a TwoEntry.
int WriteTwoEntry(int out, void* ctx);

}  // namespace kivo::ea

namespace kivo::ea {
// Removes the old per-file folder once it is empty. 0, or -1 (0x3900).
int DropOldDir(const char* szOldDir);
}  // namespace kivo::ea
