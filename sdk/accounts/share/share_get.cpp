/*
 * Looks up one share by name in the cache, which is opened through LockedShareDb for the call.
 */
#include "internal.h"

using namespace kivo::share;

extern "C" int KIVOShareGet(const char *szName, PKIVOSHARE *ppShare)
{
    if (!szName || !ppShare) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    LockedShareDb db;
    if (!db)
        return -1;
    return KIVOShareDBGet(db.get(), szName, ppShare);
}
