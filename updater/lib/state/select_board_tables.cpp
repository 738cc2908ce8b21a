/*
 * Copies one board's constant tables into the writable ones that a run changes. Calling it again
 * discards every mark and size set since.
 */
#include <cstdio>
#include <cstring>

#include "state.h"

extern "C" void UPDTSelectBoardTables(int isJunior)
{
    std::memcpy(gDeviceMap, isJunior ? gJuniorDeviceMap : gNormalDeviceMap, sizeof gDeviceMap);
    std::memcpy(gPatchTable, isJunior ? gJuniorPatchTable : gNormalPatchTable, sizeof gPatchTable);
    gPatchEntryCount = isJunior ? UPDT_JUNIOR_PATCH_ROWS : UPDT_NORMAL_PATCH_ROWS;
    // This must be the device that the chosen map gives for "FIS Directory".
    std::snprintf(gszDevMtdPartition, sizeof gszDevMtdPartition, "%s",
                  isJunior ? "/dev/mtd5" : "/dev/mtd7");
}
