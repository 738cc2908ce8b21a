/*
 * Looks up a single mount point by passing FSInfoGetAll a list of one. The result is 1 when found,
 * 0 when not and -1 on failure.
 */
#include <cstdlib>
#include <memory>

#include "../util/internal.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

extern "C" int FSInfoGet(const char *szMountPoint, PFS_INFO *ppFSInfo)
{
    if (!szMountPoint || !ppFSInfo) {
        KIVO_LOG(LOG_ERR, "bad parameter");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKVLIBSZLIST pList = KVLIBCSzListAlloc(512);
    if (!pList) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (KVLIBCSzListPush(&pList, szMountPoint) < 0 || !pList) {
        KVLIBCSzListFree(pList);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    PFS_INFO *slots = nullptr;
    const int n = FSInfoGetAll(pList, &slots);
    KVLIBCSzListFree(pList);
    if (n < 0)
        return -1;
    if (!slots) {
        KIVO_LOG(LOG_ERR, "FSInfoGetAll(): rgpFSInfo is NULL");
        return n;
    }
    *ppFSInfo = slots[0];
    // Only the pointer array is freed; the record now belongs to the caller, who releases it with
    // FSInfoFree. When nothing was found, slots[0] is null and so is the output.
    std::free(slots);
    return n;
}
