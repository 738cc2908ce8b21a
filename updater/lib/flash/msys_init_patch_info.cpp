/*
 * Plans the update of the fixed-block flash without writing to it. Each named row of gPatchTable
 * gets its figures from its package file, or from its present partition if the package has none.
 * UPDTMSysDoPatch works from the sizes, balances and update flags left in the table.
 */
#include <cinttypes>
#include <string>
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
    // Must be set before any row is planned, because PlanRowWrite and BlocksFor divide by it.
    gEraseBlockSize = UPDT_MSYS_UNIT_SIZE;
    KIVO_LOG_BARE(LOG_INFO, "Available flash units = %d blocks, eraseblock = %d bytes", UPDT_MSYS_UNITS,
                  UPDT_MSYS_UNIT_SIZE);

    uint64_t sum = 0;
    for (int i = 0; i < count && i < gPatchEntryCount && i < UPDT_MAX_PATCH_ROWS && gPatchTable[i].szName;
         ++i) {
        UPDT_PATCH_ENTRY& row = gPatchTable[i];
        const FIS_IMAGE_DESC& entry = pEntries[i];
        const std::string file = std::string(gszUpdaterDir) + "/" + (row.szFile ? row.szFile : "");
        uint64_t blocks = 0;
        // A null path counts as a missing file. On a negative result the error is already logged
        // and recorded.
        const int image = updt::flash::PlanRowImage(row, row.szFile ? file.c_str() : nullptr, entry);
        if (image < 0)
            return -1;
        if (image > 0)
            blocks = updt::flash::PlanRowWrite(row, entry);
        KIVO_LOG_BARE(LOG_INFO, "PATCHINFO: %s %s 0x%08X %u 0x%08X %" PRIu64 " %d %d", row.szName,
                      row.szFile ? row.szFile : "", row.start, row.size, row.datalen, blocks, row.balance,
                      row.fneedupdate);
        sum += blocks;
    }
    // One image may outgrow its own partition, which shows as a negative balance; only the sum of
    // all images has to fit the flash.
    if (sum > UPDT_MSYS_UNITS) {
        KIVO_LOG_FN(LOG_ERR, "the binary size exceeds flash size limit(total = %d blocks)",
                    static_cast<int>(sum));
        return PLAN_FAIL(ERR_NO_SPACE);
    }
    return 0;
}

#undef PLAN_FAIL
