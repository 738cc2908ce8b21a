/*
 * Allocates a zeroed group record together with its list of physical volumes; when the list cannot
 * be made the record is freed again, so callers get both or null.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "kivo_lvm.h"
#include "kvlib_error.h"

extern "C" PLVM_VG_SB KIVOLvmVgSbAlloc(void)
{
    auto *vg = static_cast<PLVM_VG_SB>(std::calloc(1, sizeof(LVM_VG_SB)));
    if (!vg) {
        KIVO_LOG(LOG_ERR, "Failed to allocate LVM_VG_SB , errno=%m");
        return nullptr;
    }
    vg->pPVList = KVLIBCSzListAlloc(256);
    if (!vg->pPVList) {
        KIVO_LOG(LOG_ERR, "Failed to allocate list, errno=0x%X", KVLIBCErrGet());
        std::free(vg);
        return nullptr;
    }
    return vg;
}
