/*
 * Cleans the volume named by gszVolume, which must be set before the call.
 */
#include "internal.h"
#include "state/state.h"

extern "C" void UPDTRemoveUpgradeFiles(void)
{
    updt::handover::RemoveUpgradeFilesOf(gszVolume);
}
