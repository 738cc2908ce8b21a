/*
 * Builds the write plan in gPatchTable from the directory entries and the package's images. It
 * first fetches the erase-block size, which the later block counts rely on, then derives the
 * usable flash size, then settles each row as written or kept. The plan is refused when an image
 * outgrows a fixed partition or the images together need more blocks than the flash has. Rows are
 * filled in place, so after a failure the table may be partly planned.
 */
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

// Records the code where the plan failed and gives the failure value.
#define PLAN_FAIL(code) (KVLIBC_ERR_SET(code), -1)

extern "C" int UPDTInitPatchInfo(const FIS_IMAGE_DESC* pEntries, int count)
{
    if (!pEntries || count <= 0) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        return PLAN_FAIL(ERR_BAD_PARAMETERS);
    }
    // DirectoryEraseSize writes only on success, so clearing first keeps an old size from
    // outliving a failure.
    gEraseBlockSize = 0;
    if (!updt::flash::DirectoryEraseSize(KIVO_LOG_SITE, &gEraseBlockSize))
        return -1;

    uint32_t dirBase = 0, dirSize = 0, zImageBase = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = updt::flash::EntryName(pEntries[i]);
        if (strcasecmp(name.c_str(), SZ_UPDT_FIS_DIRECTORY) == 0) {
            dirBase = pEntries[i].flash_base;
            dirSize = pEntries[i].size;
        } else if (strcasecmp(name.c_str(), "zImage") == 0) {
            zImageBase = pEntries[i].flash_base;
        }
    }
    // Usable flash runs from zImage to the end of the directory: bases 0x80000 and 0x7E0000 with a
    // directory of 0x20000 give 0x780000. Without a zImage entry it counts from 0; without a
    // directory entry it stays 0 and fails below.
    uint64_t flashSize = 0;
    if (dirSize != 0 && zImageBase < dirBase)
        flashSize = uint64_t{dirBase} - zImageBase + dirSize;
    else
        KIVO_LOG_FN(LOG_INFO, "ulAddrMtd7 = %lx, ulAddrMtd0 = %lx, ulSizeMtd7 = %lx",
                    static_cast<unsigned long>(dirBase), static_cast<unsigned long>(zImageBase),
                    static_cast<unsigned long>(dirSize));
    if (flashSize == 0) {
        KIVO_LOG_FN(LOG_ERR, "flashsize == 0");
        return PLAN_FAIL(ERR_BAD_FORMAT);
    }
    KIVO_LOG_BARE(LOG_INFO, "flashsize = 0x%08X, eraseblock = 0x%08X", static_cast<unsigned>(flashSize),
                  gEraseBlockSize);

    uint64_t sum = 0;
    for (int i = 0; i < gPatchEntryCount && i < UPDT_MAX_PATCH_ROWS && gPatchTable[i].szName; ++i) {
        UPDT_PATCH_ENTRY& row = gPatchTable[i];
        // Required even for a row whose image the package leaves out, since that row is filled
        // from the entry too.
        const int idx = GetIdxByName(row.szName, pEntries, count);
        if (idx < 0) {
            KIVO_LOG_FN(LOG_ERR, "get idx of partition %d [%s] fail", i, row.szName);
            return PLAN_FAIL(ERR_NOT_FOUND);
        }
        const FIS_IMAGE_DESC& entry = pEntries[idx];
        uint64_t blocks = 0;
        const int image = updt::flash::PlanRowImage(row, row.szFile, entry);
        if (image < 0)
            return -1;
        if (image > 0) {
            // szFile cannot be NULL here, as a NULL path counts as missing and gives 0.
            if (std::strcmp(row.szFile, SZ_UPDT_BOOTLOADER_FILE) == 0 && UPDTCompareBootLoader(&row, 0) <= 0) {
                KIVO_LOG_BARE(LOG_INFO, "Skipping %s due to the checksum matches", row.szFile);
                UPDTInitEntryFromPartition(&row, &entry);
            } else {
                blocks = updt::flash::PlanRowWrite(row, entry);
            }
        }
        KIVO_LOG_BARE(LOG_INFO, "PATCHINFO: %s %s 0x%08X %u 0x%08X %" PRIu64 " %d %d", row.szName,
                      row.szFile ? row.szFile : "", row.start, row.size, row.datalen, blocks, row.balance,
                      row.fneedupdate);
        // A fixed partition never grows, so an image larger than it can only
        // fail after the flash has been erased: refuse it now.
        if (row.fneedupdate && row.balance < 0 && IsFixedPartition(row.szName)) {
            KIVO_LOG_FN(LOG_ERR, "image [%s] does not fit the fixed partition [%s]", row.szFile,
                        row.szName);
            return PLAN_FAIL(ERR_NO_SPACE);
        }
        sum += blocks;
    }
    // Only rows to be written add to sum. With 0x20000-byte blocks, 0x780000 bytes allow 60.
    if (sum > flashSize / gEraseBlockSize) {
        KIVO_LOG_FN(LOG_ERR, "the binary size exceeds flash size limit(total = %d)",
                    static_cast<int>(sum));
        return PLAN_FAIL(ERR_NO_SPACE);
    }
    return 0;
}

#undef PLAN_FAIL
