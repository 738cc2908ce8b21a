#include <fcntl.h>
#include <syslog.h>

#include "kivo_cxx/raii.h"
#include "kivo_smart.h"

extern "C" int SmartFirmAndSerialRead(const char *szDev, char *szFirm, int cbFirm, char *szSerial, int cbSerial)
{
    if (!szDev || !szFirm || !szSerial || cbFirm <= 7 || cbSerial <= 19) {
        syslog(LOG_ERR, "%s(%d) bad parameter", "SmartFirmAndSerialRead", __LINE__);
        return -1;
    }
    kivo::UniqueFd fd(::open(szDev, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "%s(%d) open device %s fail", "SmartFirmAndSerialRead", __LINE__, szDev);
        return -1;
    }
    if (SmartEnable(szDev, fd.get()) != 0) {
        syslog(LOG_ERR, "%s(%d) enable smart %s fail", "SmartFirmAndSerialRead", __LINE__, szDev);
        return -1;
    }
    const SMART_COMMAND_INTERFACE cmd = SmartCommandInterfaceGet(szDev);
    if (cmd == sas_command_interface) {
        if (SasSmartFirmAndSerialRead(cmd, szDev, fd.get(), szFirm, cbFirm, szSerial, cbSerial) != 0) {
            syslog(LOG_ERR, "%s(%d) SasSmartFirmAndSerialRead fail", "SmartFirmAndSerialRead", __LINE__);
            return -1;
        }
    } else if (AtaSmartFirmAndSerialRead(cmd, szDev, fd.get(), szFirm, cbFirm, szSerial, cbSerial) != 0) {
        syslog(LOG_ERR, "%s(%d) AtaSmartFirmAndSerialRead fail", "SmartFirmAndSerialRead", __LINE__);
        return -1;
    }
    return 0;
}
