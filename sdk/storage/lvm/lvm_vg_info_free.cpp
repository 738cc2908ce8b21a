#include <cstdlib>

#include "kivo_lvm.h"

extern "C" void KIVOLvmVgInfoFree(PLVM_VG_INFO pVg)
{
    if (!pVg)
        return;
    // Shared by a pool and its volumes: only the last holder frees.
    if (pVg->references > 1) {
        --pVg->references;
        return;
    }
    KVLIBCSzListFree(pVg->pPVList);
    KIVOLvmLvInfoListFree(pVg->pLVList);
    std::free(pVg);
}
