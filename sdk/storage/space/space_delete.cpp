/*
 * Deletes the space found at a path, working from the top of its storage stack down: virtual
 * layers first, then the volume group, the arrays, left-over PV marks on their disks and the space
 * block. A space whose path equals its container path owns that whole stack, while one inside a
 * pool gives up its logical volume. In both cases the mapping file is dumped again at the end,
 * because lookups start from it. A failure in the layers, the group or an array stops the work
 * with -1, and what was removed before it stays removed.
 */
#include <cstring>

#include "../lvm/internal.h"
#include "../util/internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_disk.h"
#include "kivo_pool_meta.h"
#include "kivo_space.h"
#include "kivo_space_block.h"
#include "kivo_space_map.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

namespace {

int DeleteLayers(PSPACE_INFO pSpace, const char* szPath)
{
    if (KIVOVirtualSpaceDeleteAll(pSpace, nullptr, 0) != 0) {
        KIVO_LOG(LOG_ERR, "failed to delete virtual space on %s. " KIVO_ERR_STATE_FMT, szPath, KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

// SSD caches have no layers to take down here, so they succeed at once; an unknown type is refused
// before anything is touched.
int SPACEIRemoveLayers(PSPACE_INFO pSpace)
{
    switch (pSpace->type) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_UNUSED:
        return DeleteLayers(pSpace, pSpace->szPath);
    case SPACE_TYPE_SSD_CACHE:
        return 0;
    case SPACE_TYPE_POOL:
        if (!pSpace->pVg) {
            KIVO_LOG(LOG_ERR, "space %s has no VG", pSpace->szPath);
            return -1;
        }
        // The layers of the pool's volumes; the pool carries none itself.
        for (PLVM_LV_INFO lv = pSpace->pVg->pLVList; lv; lv = lv->pNext) {
            // Declared inside the loop because KIVOSpaceInfoGet rejects a pointer that is not
            // null. A volume that cannot be looked up is skipped and does not stop the pool's
            // deletion.
            PSPACE_INFO spaces = nullptr;
            if (KIVOSpaceInfoGet(lv->szPath, &spaces) != 1 || !spaces) {
                KIVOSpaceInfoListFree(spaces);
                continue;
            }
            const int r = DeleteLayers(spaces, lv->szPath);
            KIVOSpaceInfoListFree(spaces);
            if (r != 0)
                return -1;
        }
        return 0;
    default:
        KIVO_LOG(LOG_ERR, "unknown space type : %d of space %s", pSpace->type, pSpace->szPath);
        return -1;
    }
}

// The whole disks the space's arrays stand on.
PKVLIBSZLIST MemberDisks(const SPACE_INFO& space)
{
    PKVLIBSZLIST disks = KVLIBCSzListAlloc(512);
    if (disks && KIVOSpaceDiskEnum(&space, &disks) < 0) {
        KVLIBCSzListFree(disks);
        return nullptr;
    }
    return disks;
}

int SPACEIDeleteSpace(PSPACE_INFO pSpace)
{
    if (SPACEIRemoveLayers(pSpace) != 0)
        return -1;
    // Equal paths mean the space is its own container. A pool volume differs: its path is that of
    // a logical volume such as /dev/vg1/volume_2, and its container is the pool.
    if (std::strcmp(pSpace->szPath, pSpace->szContainerPath) == 0) {
        if (pSpace->pVg && KIVOLvmRemove(pSpace->pVg->szPath, pSpace->pVg->pPVList) != 0) {
            KIVO_LOG(LOG_ERR, "failed to remove lvm on %s (0x%X)", pSpace->pVg->szPath, KVLIBCErrGet());
            return -1;
        }
        // Collected once, before the first array is removed, and used for each array in the loop.
        // If it is null, the test below matches no PV.
        PKVLIBSZLIST disks = MemberDisks(*pSpace);
        kivo::ScopeExit freeDisks([&] { KVLIBCSzListFree(disks); });
        for (PRAID_LIST l = pSpace->pRaids; l; l = l->pNext) {
            if (!l->pInfo)
                continue;
            KIVOLvmRmLvPath(l->pInfo->szPath);
            if (KIVORaidRemove(l->pInfo) != 0) {
                KIVO_LOG(LOG_ERR, "failed to remove %s (0x%X)", l->pInfo->szPath, KVLIBCErrGet());
                return -1;
            }
            // Left-over PVs on this space's own disks only: a disk of
            // another space (a USB disk with its own group) keeps its.
            kivo::storage::lvm::DiskPvRemove([&](const LVM_PV_SB& pv) {
                char disk[64] = "";
                // The PV path is reduced to its disk first, because the list holds whole disks and
                // not partitions.
                return disks && KIVODiskPartitionNumRemove(pv.szPVPath, disk, sizeof disk) == 0 &&
                       KVLIBCSzListFind(disks, disk) >= 0;
            });
        }
        // Logged only: group and arrays are already gone, so the deletion goes on to refresh the
        // map.
        if (KIVOSpaceBlockRemove(pSpace) != 0)
            KIVO_LOG(LOG_ERR, "failed to remove kivo block on space '%s'", pSpace->szPath);
    } else if (KIVOSpacePoolLVDelete(pSpace->szContainerPath, pSpace->szPath) != 0) {
        return -1;
    }
    // A failed dump does not change the result, since the space itself has been deleted by now.
    if (KIVOSpaceMapFileDump() < 0)
        KIVO_LOG(LOG_ERR, "failed to re-dump files of space");
    return 0;
}

}  // namespace

extern "C" int KIVOSpaceDelete(const char* szPath)
{
    if (!szPath) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    PSPACE_INFO list = nullptr;
    const int r = KIVOSpaceInfoGet(szPath, &list);
    if (r < 0) {
        KIVO_LOG(LOG_ERR, "Failed to get space info: space path='%s'", szPath);
        return -1;
    }
    // No space at this path counts as already deleted.
    if (r == 0 || !list)
        return 0;
    const int ret = SPACEIDeleteSpace(list);
    KIVOSpaceInfoListFree(list);
    return ret;
}
