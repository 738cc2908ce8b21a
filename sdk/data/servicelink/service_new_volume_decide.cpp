/*
 * Chooses the volume for a service. A volume that already has its data wins; otherwise it is the
 * first one in the list that is mounted, writable, of an allowed kind and file system, and, if
 * internal, on a suitable space. SourcesOf turns the service's settings into masks and Candidate
 * applies them, here and in the data search.
 */
#include <cstdio>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_mount_vol.h"
#include "kivo_sdk_error.h"
#include "kivo_space.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace kivo::servicelink {

int FsExcluded(int fsType, int mask)
{
    // An empty mask allows every type, even those the check below would refuse.
    if (mask == 0)
        return 0;
    // Type 3 has no bit of its own in the row's mask.
    if (fsType < 0 || fsType > 6 || fsType == 3)
        return -1;
    // Mask 5 has bits 0 and 2 set, so types 0 and 2 are excluded and type 1 is allowed.
    return (mask & (1 << fsType)) ? 1 : 0;
}

RowSources SourcesOf(const KIVOSERVICEINFO &service)
{
    if (service.id == 0)
        return {1, 0};
    // A source mask of 0 would match no volume in Candidate, so it becomes 1.
    return {service.volSources ? service.volSources : 1, service.excludedFs};
}

bool Candidate(const KIVOVOLINFOLIST &vol, const RowSources &src)
{
    // Comparing with 0 refuses both an excluded type and one the mask cannot name (-1).
    return vol.blMounted && vol.blWritable && (vol.kind & src.sources) &&
           FsExcluded(vol.fsType, src.excludedFs) == 0;
}

}  // namespace kivo::servicelink

namespace {

// An internal volume must sit on a space of its own array unless the model
// lets service data cross RAID groups.
bool UsableAsServiceVolume(const KIVOVOLINFOLIST &vol)
{
    if (vol.kind != KIVO_VOL_KIND_INTERNAL && vol.kind != KIVO_VOL_KIND_INTERNAL_X)
        return true;
    char cross[8] = "";
    // A missing key or any value but "yes" leads on to the space check.
    if (KVLIBCFileGetKeyValue("/etc.defaults/kivoinfo.conf", "supportraidcross", cross, sizeof cross, 0) > 0 &&
        strcasecmp(cross, "yes") == 0)
        return true;
    SPACE_FILTER filter{};
    filter.szReference = vol.szMountPath;
    PSPACE_INFO spaces = nullptr;
    if (KIVOSpaceInfoEnum(&filter, &spaces) < 0 || !spaces) {
        KIVO_LOG(LOG_DEBUG, "Failed to get space %s info", vol.szMountPath);
        KIVOSpaceInfoListFree(spaces);
        return false;
    }
    // Copied out first, as the list it comes from is freed on the next line.
    const int kind = spaces->containerKind;
    KIVOSpaceInfoListFree(spaces);
    if (kind != 2) {
        KIVO_LOG(LOG_DEBUG, "Space container type is %d", kind);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int KIVOServiceNewVolumeDecide(const KIVOSERVICEINFO *pService, char *szVolume, int cbVolume)
{
    if (!pService || !szVolume || cbVolume <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char found[52] = "";
    const int searched = KIVOServiceDataSearch(nullptr, pService, found, sizeof found);
    if (searched > 0) {
        snprintf(szVolume, static_cast<size_t>(cbVolume), "%s", found);
        return 1;
    }
    const kivo::servicelink::RowSources src = kivo::servicelink::SourcesOf(*pService);
    PKIVOVOLINFOLIST list = KIVOMountVolAllEnum(nullptr, src.sources);
    // A failed search does not stop the choice, but its -1 is what the caller gets if no volume
    // qualifies.
    int ret = searched;
    for (PKIVOVOLINFOLIST v = list; v; v = v->pNext) {
        if (kivo::servicelink::Candidate(*v, src) && UsableAsServiceVolume(*v)) {
            snprintf(szVolume, static_cast<size_t>(cbVolume), "%s", v->szMountPath);
            ret = 1;
            break;
        }
    }
    KIVOMountVolInfoListFree(list);
    if (ret != 1)
        KVLIBC_ERR_SET(ERR_VOLUME_NOT_MOUNTED);
    return ret;
}
