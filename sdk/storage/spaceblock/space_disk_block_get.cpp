/*
 * Reads and decodes the block stored on one disk, in any of the versions 1 to 4. The disk is
 * opened at the block offset, and a Reader then takes the fields strictly in sequence: magic,
 * version, space part, LVM part and RAID part. The answer is 1 for a block, 0 for a disk without
 * one and -1 for a failure, after which the caller's block may be partly filled.
 */
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_disk.h"
#include "kivo_external.h"
#include "kivo_space_block.h"

namespace {

// Sequential reads from a descriptor it does not own. Each call moves the file offset, so the
// order of calls is the layout on disk.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}

    // cb bytes as they stand.
    bool Raw(char* dst, size_t cb)
    {
        const ssize_t n = ::read(fd_, dst, cb);
        // A short read is a failure too and is not resumed.
        if (n != static_cast<ssize_t>(cb)) {
            STORAGE_LOG(LOG_ERR, "Failed to kivo-block string: ret = %d(total should be %d), errno=%m",
                        static_cast<int>(n), static_cast<int>(cb));
            return false;
        }
        return true;
    }

    // A text field, which must end in its array: a disk from anywhere need
    // not hold a NUL there, and a field without one is damage.
    bool Text(char* dst, size_t cb)
    {
        if (!Raw(dst, cb))
            return false;
        if (!std::memchr(dst, '\0', cb)) {
            // Even a rejected field is terminated, so later use of the block as text stays inside
            // the array.
            dst[cb - 1] = '\0';
            STORAGE_LOG(LOG_ERR, "kivo-block string of %d bytes without its end", static_cast<int>(cb));
            return false;
        }
        return true;
    }

    // A big-endian integer; with `swapRule`, one whose high byte is set was
    // written by a little-endian processor and is reversed.
    bool Int(int* dst, bool swapRule)
    {
        unsigned char b[4];
        const ssize_t n = ::read(fd_, b, sizeof b);
        if (n != 4) {
            *dst = 0;
            STORAGE_LOG(LOG_ERR, "Failed to kivo-block int: ret = %d(total should be %d), errno=%m",
                        static_cast<int>(n), 4);
            return false;
        }
        uint32_t v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        // For example, a 2 stored as 02 00 00 00 is first read as 0x02000000; its high byte is
        // set, so it is reversed to 2. Stored as 00 00 00 02 it is left alone.
        if (swapRule && (v >> 24) != 0)
            v = __builtin_bswap32(v);
        *dst = static_cast<int>(v);
        return true;
    }

private:
    int fd_;
};

// Which fields exist depends on the version already in the block. Fields that a version lacks are
// not read and keep the zeros of the reset.
bool ReadSpacePart(Reader& r, PKIVO_BLOCK b, bool v1)
{
    const int version = b->version;
    if (!r.Int(&b->spaceType, v1) || !r.Text(b->szPath, sizeof b->szPath))
        return false;
    // Only version 4 has these two texts. Reading them for version 3 would swallow the bytes of
    // the fields that follow.
    if (version == 4 && (!r.Text(b->szReuseSpaceId, sizeof b->szReuseSpaceId) || !r.Text(b->szDesc, sizeof b->szDesc)))
        return false;
    if (version >= 3 && !r.Int(&b->reserved, false))
        return false;
    return true;
}

// The same layout in each version; only the byte order rule of version 1 differs.
bool ReadLvmPart(Reader& r, PKIVO_BLOCK b, bool v1)
{
    return r.Int(&b->hasLvm, v1) && r.Text(b->szVgPath, sizeof b->szVgPath) &&
           r.Text(b->szVgUUID, sizeof b->szVgUUID) && r.Int(&b->designedPvCount, v1);
}

// A count followed by that many fixed-size UUIDs, appended to the list that the reset has emptied.
bool ReadRaidPart(Reader& r, PKIVO_BLOCK b)
{
    int n = 0;
    if (!r.Int(&n, false)) {
        STORAGE_LOG(LOG_ERR, "failed to read RAID Count from disk kivoblock");
        return false;
    }
    // A count no device reaches is a damaged block, not a list to read.
    if (n < 0 || n > KIVO_BLOCK_MAX_RAIDS) {
        STORAGE_LOG(LOG_ERR, "failed to read RAID Count from disk kivoblock");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        // All 64 bytes may be text: one more for the terminator.
        char uuid[KIVO_BLOCK_UUID_SIZE + 1] = {};
        // Raw and not Text, since a UUID that fills its whole field has no NUL and is still valid.
        if (!r.Raw(uuid, KIVO_BLOCK_UUID_SIZE))
            return false;
        if (KVLIBCSzListPush(&b->pRaidUUIDList, uuid) < 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int KIVOSpaceDiskBlockGet(const char *szPath, PKIVO_BLOCK pBlock)
{
    if (!szPath || !pBlock) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // Checked before the reset, so a refused disk leaves the caller's block as it was.
    const DISK_PORT_TYPE port = KIVOExternalDiskPortCheck(szPath);
    if (port == DISK_PORT_TYPE_UNKNOWN || port == DISK_PORT_TYPE_BOOT) {
        STORAGE_LOG(LOG_ERR, "bad paramters: disk path: %s", szPath);
        return -1;
    }
    // Callers try several disks with the same block; this drops what an earlier attempt left in
    // it, UUIDs included.
    KIVOSpaceBlockReset(pBlock);
    char szDisk[64];
    // The block belongs to the whole disk, so a partition path is cut down to its disk first.
    if (KIVODiskPartitionNumRemove(szPath, szDisk, sizeof szDisk) != 0)
        return -1;
    const kivo::UniqueFd fd = kivo::storage::spaceblock::OpenAtBlock(szDisk, O_RDONLY);
    if (!fd)
        return -1;
    Reader r(fd.get());
    if (!r.Raw(pBlock->szMagic, sizeof pBlock->szMagic)) {
        STORAGE_LOG(LOG_ERR, "failed to read kivoblock into %s", szDisk);
        return -1;
    }
    // No magic means a disk without a block, which is an ordinary answer and not an error.
    if (std::strncmp(pBlock->szMagic, KIVO_BLOCK_MAGIC, sizeof pBlock->szMagic) != 0)
        return 0;
    // The swap rule is on because the version that would decide it is not known yet.
    if (!r.Int(&pBlock->version, true)) {
        STORAGE_LOG(LOG_ERR, "failed to read kivoblock into %s", szDisk);
        return -1;
    }
    if (pBlock->version == 0)
        return 0;
    if (pBlock->version < 1 || pBlock->version > 4) {
        STORAGE_LOG(LOG_ERR, "bad kivoblock version %d of %s", pBlock->version, szDisk);
        return -1;
    }
    // Version 1 is the one with the swap rule for its integers and without a RAID part.
    const bool v1 = pBlock->version == 1;
    const char *part = nullptr;
    if (!ReadSpacePart(r, pBlock, v1))
        part = "failed to read space info from disk kivoblock";
    else if (!ReadLvmPart(r, pBlock, v1))
        part = "failed to read LVM info into disk kivoblock";
    else if (!v1 && !ReadRaidPart(r, pBlock))
        part = "";
    // An empty text marks a failure that the RAID reader has dealt with itself; only the general
    // line below is logged then.
    if (part) {
        if (*part)
            STORAGE_LOG(LOG_ERR, "%s", part);
        STORAGE_LOG(LOG_ERR, "failed to read kivoblock into %s", szDisk);
        return -1;
    }
    return 1;
}
