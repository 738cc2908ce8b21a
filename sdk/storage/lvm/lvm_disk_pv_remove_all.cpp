/*
 * Clears the physical volumes that a predicate picks, in repeated passes of scan, list and remove,
 * and supplies the predicate that picks disks by port type. Removing groups makes the listing
 * stale, so no pass reuses the list of the one before.
 */
#include "../util/internal.h"
#include "internal.h"
#include "kivo_external.h"
#include "kivo_lvm.h"

namespace kivo::storage::lvm {

int DiskPvRemove(const std::function<bool(const LVM_PV_SB&)>& wanted)
{
    for (;;) {
        if (KIVOLvmPvscan() != 0)
            return -1;
        PLVM_PV_SB_LIST list = nullptr;
        if (KIVOLvmPvSbEnum(&list) < 0)
            return -1;
        int removed = 0;
        for (PLVM_PV_SB_LIST n = list; n; n = n->pNext) {
            if (!wanted(*n->pPv))
                continue;
            if (kivo::storage::StartsWith(n->pPv->szVGPath, "/dev/vg"))
                KIVOLvmRemove(n->pPv->szVGPath, nullptr);
            // Only a PV that went counts: one that stays would be found again
            // by every pass.
            if (KIVOLvmPvRemove(n->pPv->szPVPath) == 0)
                ++removed;
        }
        KIVOLvmPvSbListFree(list);
        // Volumes that resist removal do not make the result a failure; they only end the loop.
        if (removed == 0)
            return 0;
    }
}

}  // namespace kivo::storage::lvm

extern "C" int KIVOLvmDiskPvRemoveAll(void)
{
    return kivo::storage::lvm::DiskPvRemove([](const LVM_PV_SB& pv) {
        const DISK_PORT_TYPE port = KIVOExternalDiskPortCheck(pv.szPVPath);
        return port >= DISK_PORT_TYPE_INTERNAL && port <= DISK_PORT_TYPE_USB;
    });
}
