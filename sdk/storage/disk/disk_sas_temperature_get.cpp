/*
 * Asks a SAS disk for its temperature and returns byte 9 of the answer, or -1 when the open or the
 * request fails.
 */
#include <fcntl.h>

#include "../util/internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_disk.h"
#include "kivo_smart.h"

extern "C" int DiskSasTemperatureGet(const char *szDevPath)
{
    if (!szDevPath)
        return -1;
    kivo::UniqueFd fd(::open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        KIVO_LOG(LOG_ERR, "open %s failed.", szDevPath);
        return -1;
    }
    char buf[512] = {};
    if (sas_command_interface(fd.get(), SMART_CMD_SCSI_TEMPERATURE, buf) != 0) {
        KIVO_LOG(LOG_ERR, "sas_command_interface get temp failed.");
        return -1;
    }
    // Without the cast a byte of 128 or more could turn negative and look like a failure.
    return static_cast<unsigned char>(buf[9]);
}
