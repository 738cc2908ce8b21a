/*
 * Moves a copy kind off a share if that share is its current destination: the share with the
 * default name gives way to an empty destination, another one to the default. 1 means the
 * destination was reset, 0 that it was a different share, -1 a failure.
 */
#include <cstring>

#include "kivo_cxx/log.h"
#include "kivo_usb_copy.h"
#include "usb_copy_internal.h"

extern "C" int USBCopyResetShareFolder(int type, const char *szShare, const char *szCurrentDest)
{
    if (!szShare || !szCurrentDest || type == 0) {
        KIVO_LOG(LOG_ERR, "Bad parameter");
        return -1;
    }
    if (std::strcmp(szShare, szCurrentDest) != 0)
        return 0;
    if (!kivo::usbcopy::KeysOf(type))
        return -1;
    if (std::strcmp(szShare, SZK_USBCOPY_FOLDER_DEFAULT) == 0) {
        if (USBCopySetDestFolder(type, nullptr) != 0) {
            KIVO_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
            return -1;
        }
        return 1;
    }
    return USBCopySetFolderToDefault(type) == 0 ? 1 : -1;
}
