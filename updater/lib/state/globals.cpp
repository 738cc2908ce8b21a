/*
 * Defines the state the modules share; it starts zeroed, so the tables stay empty until
 * UPDTSelectBoardTables fills them.
 */
#include "state.h"

extern "C" {
char gszVolume[32];
char gszUpdaterDir[256];
int gIsGroupUpdate;
int gIsNetInstall;
int gIsJunior;
char gszDevMtdPartition[16];
UPDT_DEVICE_MAP gDeviceMap[UPDT_MAX_DEVICE_PAIRS];
UPDT_PATCH_ENTRY gPatchTable[UPDT_MAX_PATCH_ROWS];
int gPatchEntryCount;
}
