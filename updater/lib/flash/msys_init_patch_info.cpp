#include <cinttypes>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

// Records the code where the plan failed and gives the failure value.
#define PLAN_FAIL(code) (KVLIBC_ERR_SET(code), -1)

extern "C" int UPDTMSysInitPatchInfo(const FIS_IMAGE_DESC* pEntries, int count)
{
    if (!pEntries || count <= 0) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        return PLAN_FAIL(ERR_BAD_PARAMETERS);
    }
    gEraseBlockSize = UPDT_MSYS_UNIT_SIZE;
    syslog(LOG_INFO, "Available flash units = %d blocks, eraseblock = %d bytes", UPDT_MSYS_UNITS,
           UPDT_MSYS_UNIT_SIZE);

    uint64_t sum = 0;
    for (int i = 0; i < count && i < gPatchEntryCount && i < UPDT_MAX_PATCH_ROWS && gPatchTable[i].szName;
         ++i) {
        UPDT_PATCH_ENTRY& row = gPatchTable[i];
        const FIS_IMAGE_DESC& entry = pEntries[i];
        const std::string file = std::string(gszUpdaterDir) + "/" + (row.szFile ? row.szFile : "");
        uint64_t blocks = 0;
        struct stat st;
        const updt::flash::ImageKind kind =
            row.szFile ? updt::flash::PackageImage(file.c_str(), &st) : updt::flash::ImageKind::Missing;
        if (kind == updt::flash::ImageKind::Missing) {
            KIVO_LOG_FN(LOG_INFO, "file [%s] not included in the patch package ",
                        row.szFile ? row.szFile : "");
            UPDTInitEntryFromPartition(&row, &entry);
        } else if (kind == updt::flash::ImageKind::Refused) {
            // As on the directory road: a link or any other kind of file is
            // no image, and what it names must not reach the flash.
            KIVO_LOG_FN(LOG_ERR, "file [%s] is not a regular file of the package", row.szFile);
            return PLAN_FAIL(ERR_BAD_FORMAT);
        } else if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
            KIVO_LOG_FN(LOG_ERR, "file [%s] is no image that fits the flash", row.szFile);
            return PLAN_FAIL(ERR_BAD_FORMAT);
        } else {
            row.datalen = static_cast<uint32_t>(st.st_size);
            blocks = updt::flash::BlocksFor(static_cast<uint64_t>(st.st_size));
            row.start = entry.flash_base;
            row.size = entry.size;
            row.balance = static_cast<int>(static_cast<int64_t>(entry.size / gEraseBlockSize) -
                                           static_cast<int64_t>(blocks));
            row.delta = 0;
            row.fneedupdate = 1;
        }
        syslog(LOG_INFO, "PATCHINFO: %s %s 0x%08X %u 0x%08X %" PRIu64 " %d %d", row.szName,
               row.szFile ? row.szFile : "", row.start, row.size, row.datalen, blocks, row.balance,
               row.fneedupdate);
        sum += blocks;
    }
    if (sum > UPDT_MSYS_UNITS) {
        KIVO_LOG_FN(LOG_ERR, "the binary size exceeds flash size limit(total = %d blocks)",
                    static_cast<int>(sum));
        return PLAN_FAIL(ERR_NO_SPACE);
    }
    return 0;
}
