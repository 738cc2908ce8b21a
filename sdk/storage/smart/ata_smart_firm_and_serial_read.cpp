/*
 * Fetches the identify page through the given command function and cuts the serial number and
 * firmware revision out of it. The packet-device form is tried only when the plain one fails, and
 * both outputs stay untouched until the page is accepted.
 */
#include <syslog.h>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"

using namespace kivo::storage;

extern "C" int AtaSmartFirmAndSerialRead(SMART_COMMAND_INTERFACE pfnCmd, const char *szDev, int fd,
                                         char *szFirm, int cbFirm, char *szSerial, int cbSerial)
{
    if (!pfnCmd || !szFirm || !szSerial || cbFirm <= 0 || cbSerial <= 0)
        return -1;
    unsigned char id[512] = {};
    char *buf = reinterpret_cast<char *>(id);
    if (pfnCmd(fd, SMART_CMD_IDENTIFY, buf) != 0 && pfnCmd(fd, SMART_CMD_PIDENTIFY, buf) != 0)
        return -1;
    // Only data that carries the signature carries a checksum.
    if (id[510] == 0xA5 && PageSum(id) != 0) {
        KIVO_LOG_BARE(LOG_ERR, "Read identify failed\n");
        return -1;
    }
    // Identify words are two bytes wide: the serial starts at word 10, byte 20, and the firmware
    // at word 23, byte 46.
    CopyCut(szSerial, static_cast<size_t>(cbSerial), IdentifyText(id + 20, 20));
    CopyCut(szFirm, static_cast<size_t>(cbFirm), IdentifyText(id + 46, 8));
    return 0;
}
