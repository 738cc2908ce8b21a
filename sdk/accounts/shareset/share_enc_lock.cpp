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
    if ((pShare->statusFlags & 3) != KIVO_SHARE_STATUS_ENCRYPTED) {
        KIVO_LOG(LOG_INFO, "[%s] is not a decrypted share.", pInfo->szShareName);
        return 0;
    }
    const char *folder = pShare->szPath;
    // The locked bit and the folder's removal follow a real unmount only:
    // removing the folder of a busy mount, or calling it locked, would leave
    // the data open while the share says otherwise.
    if (IsMountedAt(folder)) {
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
