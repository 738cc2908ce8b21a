/*
 * Generates the lowest unused iSCSI volume name in a pool by comparing candidates with the logical
 * volumes of its group. The name is not reserved, so it stays free until a volume is created under
 * it.
 */
#include <cstdio>
#include <cstring>

#include "../util/internal.h"
#include "kivo_pool_meta.h"
#include "kivo_space.h"
#include "kvlib_error.h"

extern "C" int KIVOSpacePoolLVNewISCSIName(const char *szVGPath, char *szBuf, int cbBuf)
{
    if (!szVGPath || !szBuf || cbBuf <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PSPACE_INFO spaces = nullptr;
    if (KIVOSpaceInfoGet(szVGPath, &spaces) != 1) {
        STORAGE_LOG(LOG_ERR, "Failed to get space info: space path='%s'", szVGPath);
        KIVOSpaceInfoListFree(spaces);
        return -1;
    }
    // The pool itself is the record whose path is the group's.
    const SPACE_INFO *pool = spaces;
    while (pool && std::strcmp(pool->szPath, szVGPath) != 0)
        pool = pool->pNext;
    if (!pool || !pool->pVg) {
        STORAGE_LOG(LOG_ERR, "No vg info: is it VG? '%s'", szVGPath);
        KIVOSpaceInfoListFree(spaces);
        return -1;
    }
    int ret = -1;
    // Tries iscsi_0 to iscsi_999 and stops once ret is 0. If iscsi_0 and iscsi_2 exist, the result
    // is iscsi_1; if all are taken, ret stays -1.
    for (int i = 0; i < 1000 && ret != 0; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "iscsi_%d", i);
        bool taken = false;
        for (const LVM_LV_INFO *lv = pool->pVg->pLVList; lv && !taken; lv = lv->pNext)
            taken = std::strcmp(lv->szName, name) == 0;
        if (!taken) {
            kivo::storage::CopyCut(szBuf, static_cast<size_t>(cbBuf), name);
            ret = 0;
        }
    }
    // The volume list belongs to spaces, so it is freed only after the search is over.
    KIVOSpaceInfoListFree(spaces);
    return ret;
}
