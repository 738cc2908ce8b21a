#include <cerrno>
#include <unistd.h>

#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "share_enc_internal.h"

namespace kivo::shareenc {

int ShareEncLock(PKIVOSHAREENCINFO pInfo)
{
    if (!pInfo->szShareName[0]) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    ShareRecord owned;
    PKIVOSHARE pShare = RecordOf(pInfo, &owned);
    if (!pShare)
        return -1;
    const char *folder = pShare->szPath;
    // What is mounted decides, not the record: a share stored as locked may
    // still be open, one stored as open may have lost its mount.
    const bool mounted = IsMountedAt(folder);
    if (!(pShare->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED) ||
        (!mounted && (pShare->statusFlags & KIVO_SHARE_STATUS_LOCKED))) {
        KIVO_LOG(LOG_INFO, "[%s] is not a decrypted share.", pInfo->szShareName);
        return 0;
    }
    // The locked bit and the folder's removal follow a real unmount only:
    // removing the folder of a busy mount, or calling it locked, would leave
    // the data open while the share says otherwise.
    if (mounted) {
        const int rc = KVLIBCExec("/bin/umount", "-fk", folder, nullptr, nullptr);
        if (rc != 0 || IsMountedAt(folder)) {
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            KIVO_LOG(LOG_ERR, "umount(%s) failed. errno=%d/%m", folder, errno);
            return -1;
        }
    }
    const int rc = KVLIBCExec(SZF_SHARE_ENC_KEYCTL, "clear", "@u", nullptr, nullptr);
    if (rc < 0 || rc == 255)
        KIVO_LOG(LOG_ERR, "encrypt(%s) failed. errno=%d/%m", folder, errno);
    if (rmdir(folder) != 0 && errno != ENOENT)
        KIVO_LOG(LOG_WARNING, "rmdir(%s) failed. errno=%d/%m", folder, errno);
    pShare->statusFlags |= KIVO_SHARE_STATUS_LOCKED;
    return owned ? StoreRecord(pInfo->szShareName, pShare) : 0;
}

}  // namespace kivo::shareenc
