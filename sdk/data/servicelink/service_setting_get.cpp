#include <cstdio>
#include <cstring>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_volume.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

using kivo::servicelink::ServiceRow;

extern "C" int KIVOServiceSettingGet(int id, KIVOSERVICEINFO *pInfo)
{
    const ServiceRow *row = static_cast<unsigned>(id) - 1 < KIVO_SERVICE_ID_MAX
                                ? kivo::servicelink::Row(id)
                                : nullptr;
    if (!pInfo || !row) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->id = row->id;
    snprintf(pInfo->szName, sizeof pInfo->szName, "%s", row->name);
    snprintf(pInfo->szLink, sizeof pInfo->szLink, "%s", row->link);
    snprintf(pInfo->szEnableKey, sizeof pInfo->szEnableKey, "%s", row->enableKey);
    pInfo->shareKind = row->shareKind;
    pInfo->flag = row->flag;
    pInfo->volumeSources = row->volumeSources;
    static const char *const kShareForms[] = {"@%s", "%s", "@database/%s"};
    snprintf(pInfo->szShareName, sizeof pInfo->szShareName, kShareForms[row->shareKind], row->name);

    pInfo->supported = row->supportKeys[0] ? 0 : 1;
    for (const char *key : row->supportKeys) {
        char value[8] = {};
        if (key && KVLIBCFileGetKeyValue("/etc.defaults/kivoinfo.conf", key, value, sizeof value, 0) > 0 &&
            strcasecmp(value, "yes") == 0)
            pInfo->supported = 1;
    }

    const int ret = KIVOServiceVolumeGetByLink(pInfo->szLink, pInfo->szLinkTarget,
                                               sizeof pInfo->szLinkTarget, pInfo->szVolume,
                                               sizeof pInfo->szVolume);
    if (ret == 1)
        pInfo->linked = 1;
    if (pInfo->szVolume[0]) {
        KVLIBCErrSetCode(0);
        VOL_PATH_INFO vol;
        if (KIVOVolumePathParse(pInfo->szVolume, &vol) != 1)
            KIVO_LOG(LOG_ERR, "Failed to check volume type: path=[%s], kivoerr=0x%04X", pInfo->szVolume,
                     KVLIBCErrGet());
        else if (vol.kind == KIVO_VOL_KIND_USB || vol.kind == KIVO_VOL_KIND_SATA)
            pInfo->onExternalDisk = 1;
    }
    return ret;
}
