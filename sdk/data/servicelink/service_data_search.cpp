/*
 * Finds the volume that already holds a service's data. Services kept in a share are resolved
 * through that share; hidden and database ones are found by probing each candidate volume for the
 * service's folder. The result is 1 with the volume written, 0 when nothing is found and -1 on
 * error.
 */
#include <cstdio>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_mount_vol.h"
#include "kvlib_error.h"

namespace {

int ScanVolumes(const KIVOVOLINFOLIST *pList, const KIVOSERVICEINFO &service, char *szVolume, int cbVolume)
{
    // An empty share name would make the probed path the mount point itself, and the first
    // candidate volume would match.
    if (!service.szShareName[0] || !szVolume || cbVolume <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const kivo::servicelink::RowSources src = kivo::servicelink::SourcesOf(service);
    // Only a list enumerated here is stored in owned, so the free below never touches a list
    // passed by the caller.
    PKIVOVOLINFOLIST owned = pList ? nullptr : KIVOMountVolAllEnum(nullptr, src.sources);
    int ret = 0;
    for (const KIVOVOLINFOLIST *v = pList ? pList : owned; v; v = v->pNext) {
        // A caller's list was not narrowed by src.sources, so the kind is checked here for both
        // sorts of list.
        if (!kivo::servicelink::Candidate(*v, src))
            continue;
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", v->szMountPath, service.szShareName);
        struct stat st;
        // stat follows links, so a link to a folder counts as the data folder too.
        if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
            snprintf(szVolume, static_cast<size_t>(cbVolume), "%s", v->szMountPath);
            ret = 1;
            // The first match in list order wins, even if a later volume has such a folder as
            // well.
            break;
        }
    }
    KIVOMountVolInfoListFree(owned);
    return ret;
}

}  // namespace

extern "C" int KIVOServiceDataSearch(const KIVOVOLINFOLIST *pList, const KIVOSERVICEINFO *pService, char *szVolume,
                                     int cbVolume)
{
    if (!pService) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int ret;
    switch (pService->shareKind) {
    case KIVO_SERVICE_SHARE_SHARE:
        ret = KIVOServiceVolumeGetByShare(pService->szShareName, szVolume, cbVolume);
        // A result of 0 is no error here: it goes back to the caller unlogged.
        if (ret < 0)
            KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __func__, __LINE__,
                          "[%X] Failed to Get Volume by Share path for service: share name = %s", KVLIBCErrGet(),
                          pService->szShareName);
        return ret;
    case KIVO_SERVICE_SHARE_HIDDEN:
    case KIVO_SERVICE_SHARE_DATABASE:
        ret = ScanVolumes(pList, *pService, szVolume, cbVolume);
        if (ret < 0)
            KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __func__, __LINE__,
                          "[%X] Failed to Get Volume by Scan all volumes for service: share name = %s",
                          KVLIBCErrGet(), pService->szShareName);
        return ret;
    default:
        KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __func__, __LINE__, "[%X] Bad Share type %d for service: share name = %s",
                      KVLIBCErrGet(), pService->shareKind, pService->szShareName);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
}
