/*
 * Gives a copy kind its fallback destination: the default share if CheckUsbDefaultFolderExist
 * finds one, else an empty destination. Either way USBCopySetDestFolder does the storing and the
 * notifying.
 */
#include "kivo_cxx/log.h"
#include "kivo_usb_copy.h"

extern "C" int USBCopySetFolderToDefault(int type)
{
    char szName[KIVO_SHARE_KEY_SIZE] = "";
    const int found = CheckUsbDefaultFolderExist(type, szName, sizeof(szName));
    if (found < 0) {
        KIVO_LOG(LOG_ERR, "Failed to CheckUsbDefaultFolderExist");
        return -1;
    }
    if (found == 0) {
        if (USBCopySetDestFolder(type, nullptr) != 0) {
            KIVO_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
            return -1;
        }
        return 0;
    }
    PKIVOSHARE pShare = nullptr;
    if (KIVOShareGet(szName, &pShare) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get share naming: %s", szName);
        return -1;
    }
    // The result is kept so that the share can be freed before it is checked; success and failure
    // both release it.
    const int set = USBCopySetDestFolder(type, pShare);
    KIVOShareFree(pShare);
    if (set != 0) {
        KIVO_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_USBCOPY_FOLDER_DEFAULT) fail");
        return -1;
    }
    return 0;
}
