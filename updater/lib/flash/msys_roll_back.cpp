/*
 * Puts the saved copies of the partitions back on the fixed-block flash. It checks all copies,
 * restores the old sizes if the flash was reformatted, and then writes copy i to device i. The
 * entries must describe the layout to return to, in device order: their names select the copies
 * and their sizes the partitions.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "progress/progress.h"

extern "C" int UPDTMSysRollBack(const FIS_IMAGE_DESC* pEntries, int count, int fReformatted)
{
    if (!pEntries || count <= 0) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int rows = count < UPDT_MSYS_PARTS ? count : UPDT_MSYS_PARTS;
    // A partition whose copy is lost or cut short must not be formatted away
    // or overwritten: check every copy before the first change.
    for (int i = 0; i < rows; ++i) {
        const std::string backup = updt::flash::BackupFile(updt::flash::EntryName(pEntries[i]));
        // The true asks for an exact match: a copy even one byte shorter than its partition is
        // refused.
        if (!updt::flash::MSysSourceFits(backup, pEntries[i].size, true, KIVO_LOG_SITE))
            return -1;
    }
    // Without a format the partition bounds still stand, and writing the bytes back is enough.
    if (fReformatted) {
        uint32_t units[UPDT_MSYS_PARTS] = {};
        for (int i = 0; i < rows; ++i)
            units[i] = updt::flash::MSysUnits(pEntries[i].size);
        // After a reformat the full set of entries is needed, since the format accepts no smaller
        // count.
        if (UPDTMSysFormat(units, rows) != 0) {
            KIVO_LOG_FN(LOG_ERR, "fail to resize");
            return -1;
        }
    }
    for (int i = 0; i < rows; ++i) {
        const std::string backup = updt::flash::BackupFile(updt::flash::EntryName(pEntries[i]));
        KIVO_LOG_FN(LOG_INFO, "command=[%s]", updt::flash::MSysCommand(backup, i).c_str());
        if (!updt::flash::MSysWriteRow(backup, i)) {
            KIVO_LOG_FN(LOG_ERR, "fail to restore %s from %s", updt::flash::MSysDevice(i).c_str(),
                        backup.c_str());
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        UPDTSetProgress('P', 65 + 5 * i);
        KIVO_LOG_FUNC(LOG_INFO, "Finish updating [%s]", updt::flash::EntryName(pEntries[i]).c_str());
    }
    return 0;
}
