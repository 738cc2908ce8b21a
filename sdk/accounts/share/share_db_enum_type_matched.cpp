/*
 * Answers 0 when a share fits at least one kind in typeMask, otherwise -1; a plain mismatch sets
 * no error state.
 */
#include <string_view>

#include "internal.h"

extern "C" int KIVOShareDBEnumTypeMatched(const KIVOSHARE *pShare, unsigned int typeMask)
{
    if (!pShare || typeMask < 1 || typeMask > KIVO_SHARE_ENUM_ALL) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The record in hand is the cache's own: its path answers the kind.
    const std::string_view path(pShare->szPath ? pShare->szPath : "");
    const bool usb = path.starts_with("/volumeUSB"), sata = path.starts_with("/volumeSATA");
    const unsigned int enc = pShare->statusFlags & 0x3;
    if ((typeMask & KIVO_SHARE_ENUM_USB) && usb)
        return 0;
    if ((typeMask & KIVO_SHARE_ENUM_SATA) && sata)
        return 0;
    if ((typeMask & KIVO_SHARE_ENUM_LOCAL) && !usb && !sata && !(enc & KIVO_SHARE_STATUS_ENCRYPTED))
        return 0;
    // The two encryption tests ignore the path: a share under /volumeUSB whose low status bits are
    // 0x3 matches through either the USB or the LOCKED bit.
    if ((typeMask & KIVO_SHARE_ENUM_LOCKED) && enc == 0x3)
        return 0;
    if ((typeMask & KIVO_SHARE_ENUM_OPEN) && enc == 0x2)
        return 0;
    return -1;
}
