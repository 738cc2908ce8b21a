/*
 * Derives status bits from a share's name alone: one when a service has that name, another for the
 * media names and "homes".
 */
#include "internal.h"
#include "kivo_service_table.h"

extern "C" unsigned int KIVOShareNameFlagsGet(const char *szName)
{
    if (!szName)
        return 0;
    unsigned int flags = 0;
    if (KIVOServiceIdGet(szName) > 0)
        flags |= KIVO_SHARE_STATUS_SERVICE;
    for (std::string_view media : kivo::share::ListItems("photo,video,music,homes"))
        if (kivo::share::SameName(szName, media))
            flags |= KIVO_SHARE_STATUS_MEDIA;
    return flags;
}
