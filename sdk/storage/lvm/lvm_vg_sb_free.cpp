/*
 * Releases a group record together with the two lists it owns; null is accepted.
 */
#include <cstdlib>

#include "kivo_lvm.h"

extern "C" void KIVOLvmVgSbFree(PLVM_VG_SB pVg)
{
    if (!pVg)
        return;
    KVLIBCSzListFree(pVg->pPVList);
    KIVOLvmLvInfoListFree(pVg->pLVList);
    std::free(pVg);
}
