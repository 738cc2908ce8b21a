/*
 * Switches a share's KIVO_SHARE_STATUS_RECYCLE flag by reading the record, changing the bit and
 * writing it back.
 */
#include <strings.h>

#include "internal.h"
#include "kvlib_settings.h"

extern "C" int KIVOShareRecycleStatusSet(const char *szShare, int on)
{
    if (!szShare) {
        KVLIBCErrInvalidArgument("((void *)0) != szShare", __FILE_NAME__, __LINE__);
        return -1;
    }
    // "home" has no record: its switch is a device setting.
    if (strcasecmp(szShare, "home") == 0)
        return KVLIBCINFOSetKeyValue("enable_homeshare_recyclebin", on == 1 ? "yes" : "no");
    kivo::BlockOwner<KIVOSHARE, KIVOShareFree> share;
    if (KIVOShareGet(szShare, share.addr()) != 0)
        return -1;
    // Only 1 switches on; 0 and other values clear the bit. The record is written back even when
    // the bit did not change.
    if (on == 1)
        share.get()->statusFlags |= KIVO_SHARE_STATUS_RECYCLE;
    else
        share.get()->statusFlags &= ~KIVO_SHARE_STATUS_RECYCLE;
    return KIVOShareSet(szShare, share.get(), nullptr);
}
