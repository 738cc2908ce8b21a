#include "../util/internal.h"
#include "kivo_space_block.h"
#include "kvlib_error.h"

extern "C" int KIVOSpaceBlockRemove(const SPACE_INFO *pSpace)
{
    if (!pSpace) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    PKVLIBSZLIST disks = KVLIBCSzListAlloc(128);
    if (!disks) {
        STORAGE_LOG(LOG_ERR, "Failed to alloc space disks, errno=0x%X", KVLIBCErrGet());
        return -1;
    }
    int ret = -1;
    if (KIVOSpaceDiskEnum(pSpace, &disks) <= 0)
        STORAGE_LOG(LOG_ERR, "Failed to enum disks of space '%s'", pSpace->szPath);
    else if ((ret = KIVOSpaceDiskBlockRemove(disks)) != 0)
        STORAGE_LOG(LOG_ERR, "Failed to remove kivo-block of space '%s'", pSpace->szPath);
    KVLIBCSzListFree(disks);
    return ret;
}
