/*
 * Copies an array record together with its member list, so that the original and the copy can be
 * freed independently.
 */
#include <cstdlib>
#include <cstring>

#include "../util/internal.h"
#include "kivo_raid.h"

extern "C" PRAID_INFO KIVORaidInfoDup(const RAID_INFO *pInfo)
{
    if (!pInfo)
        return nullptr;
    auto *copy = static_cast<PRAID_INFO>(std::malloc(sizeof(RAID_INFO)));
    if (!copy) {
        KIVO_LOG(LOG_ERR, "failed to alloc, errno=%m");
        return nullptr;
    }
    std::memcpy(copy, pInfo, sizeof *copy);
    // Cleared before the first node is allocated: otherwise KIVORaidInfoFree on the failure path
    // would free the members of the original.
    copy->pDisks = nullptr;
    // Each member goes in front, so the copy lists them in reverse order.
    for (const RAID_DISK_LIST *d = pInfo->pDisks; d; d = d->pNext) {
        auto *node = static_cast<PRAID_DISK_LIST>(std::malloc(sizeof(RAID_DISK_LIST)));
        if (!node) {
            KIVO_LOG(LOG_ERR, "failed to alloc, errno=%m");
            KIVORaidInfoFree(copy);
            return nullptr;
        }
        std::memcpy(node, d, sizeof *node);
        node->pNext = copy->pDisks;
        copy->pDisks = node;
    }
    return copy;
}
