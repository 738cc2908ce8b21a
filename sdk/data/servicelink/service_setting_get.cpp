/*
 * Fills in a service's settings from its table row and adds the live state read from its link. The
 * result is that of the link lookup: 1 for a link to a folder, 0 for none, negative on error.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_volume.h"
#include "kvlib_error.h"

extern "C" int KIVOServiceSettingGet(int id, KIVOSERVICEINFO *pInfo)
{
    if (SERVICEIRowGet(id, pInfo) != 0)
        return -1;
    const int ret = KIVOServiceVolumeGetByLink(pInfo->szLink, pInfo->szLinkTarget,
                                               sizeof pInfo->szLinkTarget, pInfo->szVolume,
                                               sizeof pInfo->szVolume);
    if (ret == 1)
        pInfo->linked = 1;
    // A link whose folder is missing still yields a volume, so this does not depend on linked.
    if (pInfo->szVolume[0]) {
        KVLIBCErrSetCode(0);
        VOL_PATH_INFO vol;
        if (KIVOVolumePathParse(pInfo->szVolume, &vol) != 1)
            KIVO_LOG(LOG_ERR, "Failed to check volume type: path=[%s], kivoerr=0x%04X", pInfo->szVolume,
                     KVLIBCErrGet());
        else if (vol.kind == KIVO_VOL_KIND_USB || vol.kind == KIVO_VOL_KIND_SATA)
            pInfo->onExternal = 1;
    }
    return ret;
}
