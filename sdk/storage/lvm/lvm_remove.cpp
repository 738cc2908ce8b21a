#include "../util/internal.h"
#include "kivo_lvm.h"

extern "C" int KIVOLvmRemove(const char *szVGPath, PKVLIBSZLIST pPVList)
{
    if (!szVGPath) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    int ret = 0;
    // Go on tearing down, but a group that stayed is a failure for the
    // caller, who must not stop the arrays under it as if it were gone.
    if (KIVOLvmVgRemove(szVGPath, pPVList) != 0) {
        KIVO_LOG(LOG_ERR, "failed to remove VG %s", szVGPath);
        ret = -1;
    }
    if (pPVList)
        for (int i = 0; i < pPVList->nItem; ++i)
            KIVOLvmPvRemove(KVLIBCSzListGet(pPVList, i));
    KIVOLvmRemoveDev(szVGPath);
    return ret;
}
