/*
 * Opens a disk, switches SMART on and reads its firmware revision and serial number. The command
 * function chosen for the device also decides which reader runs: the SCSI one for SAS, the
 * identify one for the rest.
 */
#include <fcntl.h>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_smart.h"

extern "C" int SmartFirmAndSerialRead(const char *szDev, char *szFirm, int cbFirm, char *szSerial, int cbSerial)
{
    // Asks for at least 8 and 20 bytes, the widths of the ATA firmware and serial fields. The two
    // readers themselves accept any positive size.
    if (!szDev || !szFirm || !szSerial || cbFirm <= 7 || cbSerial <= 19) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__, "bad parameter");
        return -1;
    }
    kivo::UniqueFd fd(::open(szDev, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__, "open device %s fail",
                      szDev);
        return -1;
    }
    // Must succeed before anything is read, so a disk that refuses the enable command yields no
    // serial either.
    if (SmartEnable(szDev, fd.get()) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__,
                      "enable smart %s fail", szDev);
        return -1;
    }
    const SMART_COMMAND_INTERFACE cmd = SmartCommandInterfaceGet(szDev);
    if (cmd == sas_command_interface) {
        if (SasSmartFirmAndSerialRead(cmd, szDev, fd.get(), szFirm, cbFirm, szSerial, cbSerial) != 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__,
                          "SasSmartFirmAndSerialRead fail");
            return -1;
        }
    } else if (AtaSmartFirmAndSerialRead(cmd, szDev, fd.get(), szFirm, cbFirm, szSerial, cbSerial) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__,
                      "AtaSmartFirmAndSerialRead fail");
        return -1;
    }
    return 0;
}
