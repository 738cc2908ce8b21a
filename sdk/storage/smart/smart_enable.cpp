/*
 * Switches SMART on, through the mode page for SAS disks and with the enable command for others.
 */
#include "../util/internal.h"
#include "kivo_smart.h"

extern "C" int SmartEnable(const char *szDev, int fd)
{
    if (SmartDeviceTypeGet(szDev) == SMART_DEV_SAS) {
        if (ScsiSmartEnable(fd, sas_command_interface) != 0) {
            KIVO_LOG(LOG_ERR, "ScsiSmartEnable failed.");
            return -1;
        }
        return 0;
    }
    // The enable command moves no data, so it takes a null buffer.
    if (SmartCommandInterfaceGet(szDev)(fd, SMART_CMD_ENABLE, nullptr) != 0) {
        KIVO_LOG(LOG_ERR, "AtaSmartEnable failed.");
        return -1;
    }
    return 0;
}
