/*
 * Adds a record to an array list without copying it. The list owns pInfo only after a 0; on -1 the
 * caller must still free it.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "kivo_raid.h"
#include "kvlib_error.h"

extern "C" int KIVORaidListPush(PRAID_LIST *ppList, PRAID_INFO pInfo)
{
    if (!ppList || !pInfo) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    auto *node = static_cast<PRAID_LIST>(std::calloc(1, sizeof(RAID_LIST)));
    if (!node) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        KIVO_LOG(LOG_ERR, "Failed to allocate, errno=%m");
        return -1;
    }
    node->pInfo = pInfo;
    // The first record stays the head, and later ones leave the caller's pointer unchanged.
    if (!*ppList) {
        *ppList = node;
    } else {
        // Linked right after the head: 1, 2, 3, 4 read back as 1, 4, 3, 2.
        node->pNext = (*ppList)->pNext;
        (*ppList)->pNext = node;
    }
    return 0;
}
