/*
 * Looks up the destination key of a copy kind in the kivoinfo file; an unknown kind gives -1.
 */
#include "kivo_usb_copy.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "usb_copy_internal.h"

extern "C" int USBCopyIGetFolder(int type, char *szOut, int cbOut)
{
    const auto *keys = kivo::usbcopy::KeysOf(type);
    if (!keys)
        return -1;
    return KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, keys->folder, szOut, cbOut, 0);
}
