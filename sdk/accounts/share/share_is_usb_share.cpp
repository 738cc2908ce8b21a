/*
 * Tells by its folder's prefix whether a share is on a USB volume; failures give 0.
 */
#include <cstring>

#include "internal.h"

extern "C" int KIVOShareIsUSBShare(const char *szName)
{
    kivo::share::Share share;
    if (!szName || KIVOShareGet(szName, share.addr()) != 0)
        return 0;
    return std::strncmp(share.get()->szPath, "/volumeUSB", 10) == 0 ? 1 : 0;
}
