/*
 * Builds the list of running arrays: KIVORaidPathEnum supplies the paths, KIVORaidInfoGet reads
 * each one and KIVORaidListPush links the record. The result is the number of records added.
 * *ppList must be null or a valid list on entry.
 */
#include "../util/internal.h"
#include "kivo_raid.h"
#include "kvlib_error.h"

extern "C" int KIVORaidInfoEnum(PRAID_LIST *ppList)
{
    if (!ppList) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKVLIBSZLIST paths = KVLIBCSzListAlloc(128);
    if (!paths) {
        KIVO_LOG(LOG_ERR, "Failed to allocate list, errno=0x%X.\n", KVLIBCErrGet());
        return -1;
    }
    if (KIVORaidPathEnum(&paths) != 0) {
        KIVO_LOG(LOG_ERR, "failed to enum RAID Path");
        KVLIBCSzListFree(paths);
        return -1;
    }
    int count = 0;
    for (int i = 0; i < paths->nItem; ++i) {
        const char *path = KVLIBCSzListGet(paths, i);
        PRAID_INFO info = nullptr;
        const int r = KIVORaidInfoGet(path, &info);
        if (r == 1) {
            // A successful push hands info to the list; after a failed one it must be freed here.
            if (KIVORaidListPush(ppList, info) == 0)
                ++count;
            else
                KIVORaidInfoFree(info);
            continue;
        }
        const int err = KVLIBCErrGet();
        // An array can stop between the enumeration and this read, so these codes mean gone and
        // the loop goes on.
        if (r == 0 || err == ERR_RAID_NOT_MD || err == ERR_OPEN_FAILED || err == ERR_NO_RECORD) {
            KIVO_LOG(LOG_ERR, "RAID not exist %s", path);
            continue;
        }
        KIVO_LOG(LOG_ERR, "Failed to get RAID information %s, errno=0X%X", path, err);
        // Frees the whole list, including entries that the caller had in it before.
        KIVORaidListFree(*ppList);
        *ppList = nullptr;
        KVLIBCSzListFree(paths);
        KIVO_LOG(LOG_ERR, "failed to enum RAID info");
        return -1;
    }
    KVLIBCSzListFree(paths);
    return count;
}
