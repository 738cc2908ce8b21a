/*
 * Puts a record at the head of the list, so the list runs opposite to the order of pushing. On
 * success the list owns the record; on failure it stays with the caller.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "kivo_lvm.h"

extern "C" int KIVOLvmPvSbListPush(PLVM_PV_SB_LIST *ppList, PLVM_PV_SB pPv)
{
    if (!ppList || !pPv) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    auto *node = static_cast<PLVM_PV_SB_LIST>(std::calloc(1, sizeof(LVM_PV_SB_LIST)));
    if (!node) {
        KIVO_LOG(LOG_ERR, "Failed to calloc, errno=%m");
        return -1;
    }
    node->pPv = pPv;
    node->pNext = *ppList;
    *ppList = node;
    return 0;
}
