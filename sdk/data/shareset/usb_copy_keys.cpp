/*
 * Maps a copy kind to its settings keys. The sets are static, so the returned pointer stays valid
 * and is not to be freed.
 */
#include "kivo_usb_copy.h"
#include "usb_copy_internal.h"

namespace kivo::usbcopy {

const Keys *KeysOf(int type)
{
    static const Keys usb{"usbcopyfolder", "usbcopydev", "usbcopypath"};
    static const Keys sd{"sdcopyfolder", "sdcopydev", "sdcopypath"};
    return type == USBCOPY_TYPE_USB ? &usb : type == USBCOPY_TYPE_SD ? &sd : nullptr;
}

}  // namespace kivo::usbcopy
