/*
 * Writes the planned rows of gPatchTable to the fixed-block flash, row i to /dev/mtd followed by
 * i. If the table has a negative balance, the partitions are resized and the flash is formatted
 * first, and then each named row is written, from the package or from its saved copy. Otherwise
 * only the rows marked for update are written. The caller learns through *pReformatted whether the
 * format was done.
 */
#include <algorithm>
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "progress/progress.h"

namespace {

// A row without a file gives the directory and a bare slash; that only reaches the log, since
// InPackage tests szFile first.
std::string PackageFile(const UPDT_PATCH_ENTRY& row)
{
    return std::string(gszUpdaterDir) + "/" + (row.szFile ? row.szFile : "");
}

bool InPackage(const UPDT_PATCH_ENTRY& row)
{
    return row.szFile &&
           updt::flash::PackageImage(PackageFile(row).c_str()) == updt::flash::ImageKind::Regular;
}

// A row's bytes: the package's image, or, for a row the package leaves out,
// the copy of its partition saved before the run.
std::string MsysSourceOf(const UPDT_PATCH_ENTRY& row, const FIS_IMAGE_DESC& entry)
{
    return InPackage(row) ? PackageFile(row) : updt::flash::BackupFile(updt::flash::EntryName(entry));
}

}  // namespace

extern "C" int UPDTMSysDoPatch(const FIS_IMAGE_DESC* pEntries, int count, int* pReformatted)
{
    if (!pEntries || count <= 0 || !pReformatted) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *pReformatted = 0;
    // The index i is used for the table, pEntries and the device alike, so the lowest limit bounds
    // them all.
    const int rows = std::min({count, gPatchEntryCount, UPDT_MAX_PATCH_ROWS, UPDT_MSYS_PARTS});
    const bool reformat = HasNegativeBalance(gPatchTable, gPatchEntryCount) == 1;
    if (reformat) {
        KIVO_LOG_FN(LOG_INFO, "NEED RE-PARTITION!!");
        // A group update that needs new sizes must bring an image for each named row; a saved copy
        // is not accepted in its place.
        if (gIsGroupUpdate) {
            for (int i = 0; i < rows && gPatchTable[i].szName; ++i) {
                if (!InPackage(gPatchTable[i])) {
                    KIVO_LOG_FN(LOG_ERR, "failed to update. [%s] does not exist",
                                PackageFile(gPatchTable[i]).c_str());
                    KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
                    return -1;
                }
            }
        }
        // The fit check and the unit counts below read row.size, so the resize has to come before
        // both.
        if (ErrUPDTAdjustPartitionSize(gPatchTable, gPatchEntryCount) != 0) {
            KIVO_LOG_FN(LOG_ERR, "fail to resize");
            return -1;
        }
    }
    // Every row to write needs its bytes, within its partition, before the
    // first one is formatted or written: a row found wanting later would be
    // left lost on a reformatted flash.
    for (int i = 0; i < rows && gPatchTable[i].szName; ++i) {
        const UPDT_PATCH_ENTRY& row = gPatchTable[i];
        // A row that will be skipped needs no source. The false allows an image shorter than its
        // partition.
        if ((reformat || row.fneedupdate) &&
            !updt::flash::MSysSourceFits(MsysSourceOf(row, pEntries[i]), row.size, false, KIVO_LOG_SITE))
            return -1;
    }
    if (reformat) {
        uint32_t units[UPDT_MSYS_PARTS] = {};
        for (int i = 0; i < rows; ++i)
            units[i] = updt::flash::MSysUnits(gPatchTable[i].size);
        // The format refuses a count other than UPDT_MSYS_PARTS, so a shorter table fails here
        // with the flash unchanged.
        if (UPDTMSysFormat(units, rows) != 0) {
            KIVO_LOG_FN(LOG_ERR, "fail to resize");
            return -1;
        }
        *pReformatted = 1;
    }
    // A failure in this loop after a format leaves *pReformatted at 1, so the caller can still
    // tell that the old layout is gone.
    for (int i = 0; i < rows && gPatchTable[i].szName; ++i) {
        const UPDT_PATCH_ENTRY& row = gPatchTable[i];
        if (!reformat && !row.fneedupdate) {
            KIVO_LOG_FUNC(LOG_INFO, "skip updating [%s]", row.szName);
            continue;
        }
        const std::string source = MsysSourceOf(row, pEntries[i]);
        KIVO_LOG_BARE(LOG_INFO, "szCmd=[%s]", updt::flash::MSysCommand(source, i).c_str());
        if (!updt::flash::MSysWriteRow(source, i)) {
            KIVO_LOG_FN(LOG_ERR, "fail to write [%s] to %s", source.c_str(),
                        updt::flash::MSysDevice(i).c_str());
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        // Row 0 reports 65 and row 7 reports 65 + 35 = 100.
        UPDTSetProgress('P', 65 + 5 * i);
        KIVO_LOG_FUNC(LOG_INFO, "Finish updating [%s]", row.szName);
    }
    return 0;
}
