/*
 * Stores the destination share of a copy kind and then tells the copy daemon how things stand. The
 * name goes into kivoinfo under a lock, which is released before any signal is sent. An empty
 * destination is announced as not fitting; otherwise the medium being applied is measured against
 * the share's path. What the notification returns is ignored, so 0 means that the name was stored.
 */
#include <cstdint>
#include <string>
#include <sys/vfs.h>

#include "kivo_cxx/log.h"
#include "kivo_mount_vol.h"
#include "kivo_usb_copy.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"
#include "usb_copy_internal.h"

namespace {

// 10 when what the medium holds fits into what the destination has free,
// 12 when not; 0 when either cannot be told.
int FitSignal(const char *szMedium, const char *szDest)
{
    struct statfs medium, dest;
    if (::statfs(szDest, &dest) != 0 || ::statfs(szMedium, &medium) != 0)
        return 0;
    // Blocks reserved for root count as used, since f_bavail leaves them out. With 4096-byte
    // blocks, 1000 in all and 300 available, used is 700 * 4096 = 2867200 bytes.
    const uint64_t used = static_cast<uint64_t>(medium.f_bsize) * (medium.f_blocks - medium.f_bavail);
    const uint64_t avail = static_cast<uint64_t>(dest.f_bsize) * dest.f_bavail;
    // Strict: a medium that would fill the destination to the last byte does not fit.
    return used < avail ? USBCOPY_SIG_FIT : USBCOPY_SIG_NO_FIT;
}

}  // namespace

extern "C" int USBCopySetDestFolder(int type, const KIVOSHARE *pShare)
{
    if (type == 0) {
        KIVO_LOG(LOG_ERR, "Bad parameter");
        return -1;
    }
    const auto *keys = kivo::usbcopy::KeysOf(type);
    if (!keys)
        return -1;
    const char *szValue = pShare && pShare->szName ? pShare->szName : SZK_EMPTY_FOLDER_DEFAULT;
    if (KVLIBCFileLock(KVLIB_LOCK_INFO_EX, 5) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to lock kivoinfo");
        return -1;
    }
    if (KVLIBCFileSetKeyValue(KVLIB_SZF_KIVOINFO, keys->folder, szValue, KVLIB_SZ_KIVOINFO_FORMAT) < 0) {
        KVLIBCFileUnlock(KVLIB_LOCK_KIVOINFO);
        return -1;
    }
    if (KVLIBCFileUnlock(KVLIB_LOCK_KIVOINFO) != 0)
        return -1;
    if (!*szValue) {
        USBCopyINotify(USBCOPY_SIG_NO_FIT);
        return 0;
    }
    char szDev[64] = "";
    if (KVLIBCFileGetKeyValue(SZF_USB_DISK_APPLYING, keys->dev, szDev, sizeof(szDev), 0) > 0 && szDev[0]) {
        std::string medium(4096, '\0');
        if (KVLIBCFileGetKeyValue(SZF_USB_DISK_APPLYING, keys->path, medium.data(), 4096, 0) > 0 && medium[0] &&
            pShare->szPath) {
            // 0 means that one of the two could not be measured; then no signal is sent.
            if (const int sig = FitSignal(medium.c_str(), pShare->szPath))
                USBCopyINotify(sig);
        }
    } else if (KVLIBCExec("/usr/kivo/bin/kivousbcam", "--detect", nullptr, nullptr, nullptr) == 0) {
        // Passed on by nobody: the daemon takes only 10 and 12.
        USBCopyINotify(40);
    }
    return 0;
}
