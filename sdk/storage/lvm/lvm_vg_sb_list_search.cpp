/*
 * Finds the first group whose UUID matches or which contains the given physical volume; either
 * criterion is enough, and a null one is ignored. The result is borrowed from the list, so it must
 * not outlive it or be freed separately.
 */
#include <cstring>

#include "../util/internal.h"
#include "kivo_lvm.h"

extern "C" int KIVOLvmVgSbListSearch(PLVM_VG_SB_LIST pList, const LVM_VG_SEARCH_CRITERIA *pCriteria,
                                     PLVM_VG_SB *ppFound)
{
    if (!pCriteria || !ppFound) {
        KIVO_LOG(LOG_DEBUG, "Bad parameters");
        return -1;
    }
    for (; pList; pList = pList->pNext) {
        PLVM_VG_SB vg = pList->pVg;
        if (!vg)
            continue;
        if ((pCriteria->szVGUUID && std::strcmp(vg->szUUID, pCriteria->szVGUUID) == 0) ||
            (pCriteria->szPVPath && vg->pPVList && KVLIBCSzListFind(vg->pPVList, pCriteria->szPVPath) >= 0)) {
            *ppFound = vg;
            return 1;
        }
    }
    *ppFound = nullptr;
    return 0;
}
