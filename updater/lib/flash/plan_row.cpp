/*
 * Works out the plan of a patch row from its image file and its partition's entry. PlanRowImage
 * judges the file and stores its length; when it returns 1, PlanRowWrite turns that length into
 * blocks and a balance, so it has to come second.
 */
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace updt::flash {

ImageKind PackageImage(const char* szFile, struct stat* pSt)
{
    struct stat st;
    if (!szFile)
        return ImageKind::Missing;
    // lstat does not follow links, so a link is judged as a link. Only ENOENT counts as missing;
    // another error, such as denied access, refuses the row instead of passing it over.
    if (::lstat(szFile, &st) != 0)
        return errno == ENOENT ? ImageKind::Missing : ImageKind::Refused;
    if (pSt)
        *pSt = st;
    return S_ISREG(st.st_mode) ? ImageKind::Regular : ImageKind::Refused;
}

// Uses szFile as the path itself, with no directory put before it.
bool RowInPackage(const UPDT_PATCH_ENTRY& row)
{
    return PackageImage(row.szFile) == ImageKind::Regular;
}

// Returns 1 for an image to write, 0 when the package has none, and -1 once an error is recorded.
int PlanRowImage(UPDT_PATCH_ENTRY& row, const char* szPath, const FIS_IMAGE_DESC& entry)
{
    struct stat st;
    switch (PackageImage(szPath, &st)) {
    case ImageKind::Missing:
        KIVO_LOG_FN(LOG_INFO, "file [%s] not included in the patch package ", row.szFile ? row.szFile : "");
        UPDTInitEntryFromPartition(&row, &entry);
        return 0;
    case ImageKind::Refused:
        // A link (dangling or not) or any other kind of file in the package
        // is no image: whatever it names must not reach the flash.
        KIVO_LOG_FN(LOG_ERR, "file [%s] is not a regular file of the package", row.szFile);
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    case ImageKind::Regular:
        break;
    }
    // datalen has 32 bits: a file of exactly 4 GiB would be stored as length 0.
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        KIVO_LOG_FN(LOG_ERR, "file [%s] is no image that fits the flash", row.szFile);
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    row.datalen = static_cast<uint32_t>(st.st_size);
    return 1;
}

uint64_t PlanRowWrite(UPDT_PATCH_ENTRY& row, const FIS_IMAGE_DESC& entry)
{
    const uint64_t blocks = BlocksFor(row.datalen);
    row.start = entry.flash_base;
    row.size = entry.size;
    // The difference is taken in signed 64-bit numbers so that it can go below zero: a partition
    // of 10 blocks and an image of 12 give -2.
    row.balance =
        static_cast<int>(static_cast<int64_t>(entry.size / gEraseBlockSize) - static_cast<int64_t>(blocks));
    row.delta = 0;
    row.fneedupdate = 1;
    return blocks;
}

uint64_t BlocksFor(uint64_t cb)
{
    if (gEraseBlockSize == 0)
        return 0;
    // Rounds up without adding to cb, which could overflow: with blocks of 65536, 65537 bytes take
    // 1 + 1 = 2.
    return cb / gEraseBlockSize + (cb % gEraseBlockSize != 0);
}

bool IsBootLoaderRow(const UPDT_PATCH_ENTRY& row)
{
    // Either match is enough; the file name must match exactly, the partition name in any case.
    return (row.szFile && std::strcmp(row.szFile, SZ_UPDT_BOOTLOADER_FILE) == 0) ||
           (row.szName && strcasecmp(row.szName, SZ_UPDT_BOOTLOADER_NAME) == 0);
}

}  // namespace updt::flash
