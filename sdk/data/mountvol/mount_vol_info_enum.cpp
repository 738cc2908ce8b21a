/*
 * Turns the system's volume spaces into a list of records sorted by volume number, each filled
 * from the space and, where mounted, from its file system. A volume without file system info still
 * gets a record, with blMounted and the sizes left at zero. One bad path or a failed allocation
 * discards the whole list and returns null.
 */
#include <cstdlib>
#include <syslog.h>

#include "../../storage/util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_fs.h"
#include "kivo_space.h"
#include "kvlib_error.h"

using namespace kivo::storage;

namespace {

using SpaceOwner = kivo::BlockOwner<SPACE_INFO, KIVOSpaceInfoListFree>;

}  // namespace

extern "C" PKIVOVOLINFOLIST KIVOMountVolInfoEnum(const void *pFirstOnly)
{
    SpaceOwner spaces;
    if (KIVOSpaceInfoEnumByType(SPACE_TYPE_VOLUME, spaces.addr()) < 0) {
        KIVO_LOG(LOG_ERR, "failed to enum volume info");
        return nullptr;
    }
    // Kept sorted by number as it grows; equal numbers keep the space order.
    PKIVOVOLINFOLIST head = nullptr;
    // Captures head by reference, so it frees whatever has been linked by the time it is called.
    auto fail = [&head]() -> PKIVOVOLINFOLIST {
        KIVOMountVolInfoListFree(head);
        return nullptr;
    };
    for (PSPACE_INFO s = spaces.get(); s; s = s->pNext) {
        auto *rec = static_cast<PKIVOVOLINFOLIST>(std::calloc(1, sizeof(KIVOVOLINFOLIST)));
        if (!rec) {
            KIVO_LOG(LOG_ERR, "Failed to calloc, errno=%m");
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return fail();
        }
        VOL_PATH_INFO vol;
        if (KIVOVolumePathParse(s->szReference, &vol) != 1) {
            // Not linked yet, so fail() would not reach this record.
            std::free(rec);
            KIVO_LOG(LOG_ERR, "Failed to parse volume path: %s", s->szReference);
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return fail();
        }
        // Walks the links rather than the records, so inserting at the front needs no special
        // case. With 1 and 3 listed, a new 2 passes 1, stops at the link to 3 and goes in between.
        PKIVOVOLINFOLIST *link = &head;
        while (*link && (*link)->volNum <= vol.number)
            link = &(*link)->pNext;
        rec->pNext = *link;
        *link = rec;
        rec->volNum = vol.number;
        rec->kind = vol.kind;
        rec->diskLocation = s->diskLocation;
        CopyCut(rec->szMountPath, sizeof rec->szMountPath, s->szReference);
        CopyCut(rec->szDevice, sizeof rec->szDevice, s->szTopDev[0] ? s->szTopDev : s->szPath);
        PFS_INFO fs = nullptr;
        if (FSInfoGet(s->szReference, &fs) > 0 && fs) {
            rec->blMounted = 1;
            rec->fsType = fs->fsType;
            rec->ullAvail = fs->ullAvail;
            rec->ullTotal = fs->ullTotal;
            rec->blWritable = !KIVOSpaceIsAbnormal(s) && fs->access != FS_ACCESS_RO;
        } else {
            rec->fsType = FS_TYPE_UNKNOWN;
        }
        FSInfoFree(fs);
        // Stops after the first space in enumeration order, which need not have the lowest number.
        if (pFirstOnly)
            break;
    }
    return head;
}
