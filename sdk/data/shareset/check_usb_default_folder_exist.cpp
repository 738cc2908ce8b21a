/*
 * Looks up the default USB copy share and returns 1 with its name in szName, 0 when no such share
 * exists, and -1 for bad arguments, an unknown type or another lookup error.
 */
#include <cstdio>
#include <cstring>

#include "kivo_cxx/log.h"
#include "kivo_usb_copy.h"
#include "usb_copy_internal.h"

extern "C" int CheckUsbDefaultFolderExist(int type, char *szName, unsigned int cbName)
{
    if (type == 0 || !szName) {
        KIVO_LOG(LOG_ERR, "Bad parameter");
        return -1;
    }
    if (!kivo::usbcopy::KeysOf(type))
        return -1;
    PKIVOSHARE pShare = nullptr;
    if (KIVOShareGet(SZK_USBCOPY_FOLDER_DEFAULT, &pShare) != 0)
        return KVLIBCErrGet() == ERR_SHARE_NOT_FOUND ? 0 : -1;
    int ret = 1;
    // Strictly greater leaves room for the terminator: a 7-character name needs a cbName of at
    // least 8.
    if (cbName > std::strlen(pShare->szName)) {
        std::snprintf(szName, cbName, "%s", pShare->szName);
    } else {
        KIVO_LOG(LOG_ERR, "Bad parameter");
        ret = -1;
    }
    KIVOShareFree(pShare);
    return ret;
}
