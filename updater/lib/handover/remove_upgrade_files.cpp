#include "../entry/globals.h"
#include "internal.h"

extern "C" void UPDTRemoveUpgradeFiles(void)
{
    updt::handover::RemoveUpgradeFilesOf(gszVolume);
}
