/*
 * Switches the flag KIVO_SHARE_STATUS_RECYCLE_ADMIN in a share's record; "home" is accepted and
 * left alone.
 */
#include <strings.h>

#include "internal.h"

extern "C" int KIVOShareRecycleAdminOnlySet(const char *szShare, int on)
{
    if (!szShare) {
        KVLIBCErrInvalidArgument("((void *)0) != szShare", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (strcasecmp(szShare, "home") == 0)
        return 0;
    kivo::BlockOwner<KIVOSHARE, KIVOShareFree> share;
    if (KIVOShareGet(szShare, share.addr()) != 0)
        return -1;
    unsigned &flags = share.get()->statusFlags;
    const bool wanted = on == 1;
    // An unchanged flag returns early, which spares a full KIVOShareSet with its lock, plugins and
    // dump. Any value of on other than 1 means off.
    if (((flags & KIVO_SHARE_STATUS_RECYCLE_ADMIN) != 0) == wanted)
        return 0;
    if (wanted)
        flags |= KIVO_SHARE_STATUS_RECYCLE_ADMIN;
    else
        flags &= ~KIVO_SHARE_STATUS_RECYCLE_ADMIN;
    return KIVOShareSet(szShare, share.get(), nullptr);
}
