/*
 * Reads the serial number page and then the standard inquiry of a SCSI disk, both through pfnCmd
 * and one shared buffer. The serial is already stored when the inquiry fails, so -1 can leave
 * szSerial filled.
 */
#include <cstring>
#include <string_view>

#include "../util/internal.h"
#include "kivo_smart.h"

using namespace kivo::storage;

extern "C" int SasSmartFirmAndSerialRead(SMART_COMMAND_INTERFACE pfnCmd, const char *szDev, int fd,
                                         char *szFirm, int cbFirm, char *szSerial, int cbSerial)
{
    if (!pfnCmd || !szFirm || !szSerial || cbFirm <= 0 || cbSerial <= 0)
        return -1;
    char buf[512] = {};
    if (pfnCmd(fd, SMART_CMD_SCSI_SERIAL, buf) != 0) {
        KIVO_LOG(LOG_ERR, "serial number page of %s failed", szDev ? szDev : "");
        return -1;
    }
    // Byte 3 is the length of the text that starts at byte 4. The cast keeps a length above 127
    // from turning negative.
    const size_t len = static_cast<unsigned char>(buf[3]);
    std::string_view serial(buf + 4, len < sizeof buf - 4 ? len : sizeof buf - 4);
    serial = serial.substr(0, serial.find('\0'));
    CopyCut(szSerial, static_cast<size_t>(cbSerial), serial);
    // Cleared so that no serial text can be mistaken for inquiry data.
    std::memset(buf, 0, sizeof buf);
    if (pfnCmd(fd, SMART_CMD_SCSI_INQUIRY, buf) != 0) {
        KIVO_LOG(LOG_ERR, "inquiry of %s failed", szDev ? szDev : "");
        return -1;
    }
    // Bytes 32 to 35 of a standard inquiry hold the product revision.
    std::string_view firm(buf + 32, 4);
    firm = firm.substr(0, firm.find('\0'));
    CopyCut(szFirm, static_cast<size_t>(cbFirm), firm);
    return 0;
}
