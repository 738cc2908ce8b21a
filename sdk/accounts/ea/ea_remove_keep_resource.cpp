/*
 * Runs KIVOEARemove with gKeepResource set, which it hands to RemoveCurrentLayout, and clears the
 * flag afterwards.
 */
#include "internal.h"

namespace kivo::ea {
extern bool gKeepResource;
}

extern "C" int KIVOEARemoveKeepResource(const char *szPath, int fsType)
{
    kivo::ea::gKeepResource = true;
    const int r = KIVOEARemove(szPath, fsType, nullptr);
    kivo::ea::gKeepResource = false;
    return r;
}
