/*
 * Reads the destination share of a copy kind and repairs it when it no longer resolves. A stored
 * name that KIVOShareGet finds is returned as it is, and a key that is present but empty gives an
 * empty name. A missing key or a name that cannot be looked up makes the default be stored and
 * read back.
 */
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_usb_copy.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_szhash.h"
#include "usb_copy_internal.h"

namespace {

// The core's reader answers 0 for a missing key and for an empty value
// alike; an empty destination is a choice and stays.
bool KeyIsPresent(const char *szKey)
{
    kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree> hash(KVLIBCSzHashAlloc(1024));
    if (!hash || KVLIBCFileGetPair(KVLIB_SZF_KIVOINFO, hash.addr()) < 0)
        return false;
    return KVLIBCSzHashGetValue(hash.get(), szKey) != nullptr;
}

}  // namespace

extern "C" int USBCopyGetDestFolder(int type, char *szFolder, int cbFolder)
{
    if (!szFolder || type == 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const auto *keys = kivo::usbcopy::KeysOf(type);
    const int r = USBCopyIGetFolder(type, szFolder, cbFolder);
    if (r < 0) {
        KIVO_LOG(LOG_ERR, "Failed to get destination folder of USB device copy");
        return -1;
    }
    // keys is not NULL here: for an unknown kind USBCopyIGetFolder has answered -1, and that
    // returned above.
    if (r == 0 && KeyIsPresent(keys->folder)) {
        szFolder[0] = '\0';
        return 0;
    }
    if (r > 0) {
        PKIVOSHARE pShare = nullptr;
        if (KIVOShareGet(szFolder, &pShare) == 0) {
            KIVOShareFree(pShare);
            return 0;
        }
    }
    if (USBCopySetFolderToDefault(type) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to set destination folder of USB device copy");
        return -1;
    }
    // The default may itself be an empty destination, so a result of 0 or less gives an empty name
    // and still success.
    if (USBCopyIGetFolder(type, szFolder, cbFolder) <= 0)
        szFolder[0] = '\0';
    return 0;
}
