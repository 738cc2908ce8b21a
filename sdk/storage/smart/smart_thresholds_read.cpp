/*
 * Reads the threshold page straight into the caller's structure and then verifies it, so pThres
 * may be overwritten even when -1 is returned.
 */
#include "../util/internal.h"
#include "internal.h"

using namespace kivo::storage;

extern "C" int SmartThresholdsRead(const char *szDev, int fd, PSMART_THRESHOLDS pThres)
{
    if (!pThres)
        return -1;
    const SMART_COMMAND_INTERFACE cmd = SmartCommandInterfaceGet(szDev);
    if (cmd == sas_command_interface)
        return -1;
    auto *page = reinterpret_cast<unsigned char *>(pThres);
    const int r = cmd(fd, SMART_CMD_READ_THRESHOLDS, reinterpret_cast<char *>(page));
    if (r != 0)
        return r;
    // The last byte of the page is chosen so that the 512 bytes add up to 0 modulo 256.
    if (PageSum(page) != 0) {
        KIVO_LOG(LOG_ERR, "thresholds of %s fail the checksum", szDev ? szDev : "");
        return -1;
    }
    return 0;
}
