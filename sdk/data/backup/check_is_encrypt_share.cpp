/*
 * Tells whether a share has the encrypted flag: 1 or 0, and -1 for a null name or a failed lookup.
 */
#include "internal.h"
#include "kivo_share.h"

extern "C" int checkIsEncryptShare(const char *szShare)
{
    PKIVOSHARE share = nullptr;
    if (!szShare || KIVOShareGet(szShare, &share) != 0) {
        KIVO_BKP_LOG(0, "KIVOShareGet[%s] Failed\n", szShare ? szShare : "");
        return -1;
    }
    const int enc = (share->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED) ? 1 : 0;
    KIVOShareFree(share);
    return enc;
}
