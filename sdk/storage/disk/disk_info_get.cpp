/*
 * Builds a zeroed DISK_INFO for a disk or partition path and hands it to the caller, who releases
 * it with KIVODiskInfoFree. The path is parsed as given, then its number is cut off so that size,
 * model and temperature are asked of the whole disk. The result is 1 with a record, 0 for an
 * absent device and -1 on failure; *ppInfo is written only with 1.
 */
#include <cstdlib>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_disk.h"
#include "kvlib_error.h"

using namespace kivo::storage;

extern "C" int KIVODiskInfoGet(const char *szDevPath, PDISK_INFO *ppInfo)
{
    if (!szDevPath || !ppInfo) {
        KIVO_LOG(LOG_ERR, "bad paramters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::CPtr<DISK_INFO> info(static_cast<PDISK_INFO>(std::calloc(1, sizeof(DISK_INFO))));
    if (!info) {
        KIVO_LOG(LOG_ERR, "Failed to calloc for %s, errno=%m", szDevPath);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (KIVODiskPathParse(szDevPath, &info->pathInfo) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to parse disk path %s", szDevPath);
        return -1;
    }
    char szDisk[128];
    if (KIVODiskPartitionNumRemove(szDevPath, szDisk, sizeof szDisk) != 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // "sda1" has become "sda" by now and gives "/dev/sda".
    const std::string disk = StartsWith(szDisk, "/dev") ? std::string(szDisk) : "/dev/" + std::string(szDisk);
    if (disk.size() >= sizeof info->szDevPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    unsigned long long bytes = 0;
    const int r = BlockDeviceBytes(disk.c_str(), &bytes);
    if (r <= 0) {
        if (r < 0)
            KVLIBC_ERR_SET(ERR_IO);
        return r;
    }
    CopyCut(info->szDevPath, sizeof info->szDevPath, disk);
    // A disk without a readable model is still reported, with an empty model.
    if (KIVODiskLnxDiskGetModel(disk.c_str(), info->szModel, sizeof info->szModel) != 0)
        info->szModel[0] = '\0';
    // Only whole 512-byte sectors count: 1300 bytes become 1024.
    info->ullSize = bytes - bytes % 512;
    info->temperature = KIVODiskTemperatureGet(disk.c_str());
    *ppInfo = info.release();
    return 1;
}
