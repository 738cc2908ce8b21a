/*
 * Picks the mounted, writable volume with the most available space and returns a copy of its mount
 * path, which the caller frees.
 */
#include <cstring>
#include <unistd.h>

#include "internal.h"
#include "kivo_mount_vol.h"

extern "C" char *KIVOBkpGetMaxFreeVolume(void)
{
    PKIVOVOLINFOLIST list = KIVOMountVolInfoEnum(nullptr);
    if (!list)
        return nullptr;
    const KIVOVOLINFOLIST *best = nullptr;
    for (const KIVOVOLINFOLIST *v = list; v; v = v->pNext)
        if (v->blMounted && access(v->szMountPath, W_OK) == 0 && (!best || v->ullAvail >= best->ullAvail))
            best = v;
    char *path = nullptr;
    // The path belongs to the list, so it is copied before the list is freed.
    if (best && !(path = strdup(best->szMountPath)))
        KIVO_BKP_LOG(0, "Out of memory.");
    KIVOMountVolInfoListFree(list);
    return path;
}
