/*
 * Chooses the function that carries commands to a disk. Callers also compare the returned pointer
 * with sas_command_interface to recognize a SAS disk.
 */
#include "kivo_disk.h"
#include "kivo_smart.h"

extern "C" SMART_COMMAND_INTERFACE SmartCommandInterfaceGet(const char *szDev)
{
    switch (SmartDeviceTypeGet(szDev)) {
    case SMART_DEV_SAT:
        return sat_command_interface;
    case SMART_DEV_SAS:
        return sas_command_interface;
    default:
        return KIVODiskIsMvSocDriver(szDev) == 1 ? marvell_command_interface : ata_command_interface;
    }
}
