/*
 * Allocates a zeroed group record with its list of physical volumes. With references at 0, the
 * first KIVOLvmVgInfoFree releases it unless further holders are counted in.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "kivo_lvm.h"

extern "C" PLVM_VG_INFO KIVOLvmVgInfoAlloc(void)
{
    auto *vg = static_cast<PLVM_VG_INFO>(std::calloc(1, sizeof(LVM_VG_INFO)));
    if (!vg) {
        KIVO_LOG(LOG_ERR, "failed to alloc VG info, errno=%m");
        return nullptr;
    }
    vg->pPVList = KVLIBCSzListAlloc(128);
    if (!vg->pPVList) {
        KIVO_LOG(LOG_ERR, "failed to alloc PV list, errno=%m");
        std::free(vg);
        return nullptr;
    }
    return vg;
}
