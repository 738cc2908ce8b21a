/*
 * Remounts an open encrypted share's eCryptfs mount, and asks for the share to be locked if the
 * mount tool fails. A failed remount is logged but still returns 0; -1 is kept for bad parameters
 * and a failed share lookup.
 */
#include <cstdio>

#include "internal.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_log.h"
#include "kivo_share.h"
#include "kivo_share_enc.h"

extern "C" int KIVOBkpEncShareRemount(const char *szShare, const char *szLowerDir, const char *szMountDir)
{
    if (!szShare || !kivo::NotAnOption(szLowerDir) || !kivo::NotAnOption(szMountDir)) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    PKIVOSHARE share = nullptr;
    if (KIVOShareGet(szShare, &share) != 0) {
        KIVO_BKP_LOG(0, "Fail get the share :[%s].", szShare);
        return -1;
    }
    // Only an open encrypted share has a mount to remount.
    const bool open = share->statusFlags == KIVO_SHARE_STATUS_ENCRYPTED;
    // The flags were read first because share must not be used after this.
    KIVOShareFree(share);
    // Any status bit besides ENCRYPTED makes the equality above false, so such a share is left
    // alone.
    if (!open)
        return 0;
    const char *const argv[] = {KIVO_BKP_MOUNT_PATH, "-t", "ecryptfs", "-o", "remount", szLowerDir, szMountDir, nullptr};
    if (kivo::RunTool(argv) != 0) {
        KIVO_BKP_LOG(0, "Remount %s failed.", szMountDir);
        KIVOLogSet1(KIVO_LOG_CLASS_BACKUP, KIVO_LOG_LEVEL_WARN, KIVO_EVENT_BKP_ENC_REMOUNT_FAILED, szShare, "", "", "");
        // A share whose mount is in doubt is closed rather than left half open.
        KIVOSHAREENCINFO lock{};
        std::snprintf(lock.szShareName, sizeof lock.szShareName, "%s", szShare);
        KIVOShareEncryptionAction(SHARE_ENC_LOCK, &lock);
    }
    return 0;
}
