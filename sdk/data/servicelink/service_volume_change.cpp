/*
 * Moves the data folder of a hidden or database service to another volume. It checks the free
 * space, builds the old and new paths, and then either makes a new folder when there is no old
 * data or moves the old one under a lock. The kind of the new volume decides which move is used.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kivo_backup.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/volume_move_lock.h"
#include "kivo_fs.h"
#include "kivo_sdk_error.h"
#include "kivo_share_set.h"
#include "kivo_volume.h"
#include "kvlib_error.h"

namespace {

// Kind 16 volumes are external like USB and eSATA ones.
constexpr int kVolKindExternal16 = 16;

}  // namespace

extern "C" int KIVOServiceVolumeChange(const KIVOSERVICEINFO *pServ, const char *szNewVolume)
{
    if (!KVLIBC_CHECK_ARG(pServ, "((void *)0) != pServ") ||
        !KVLIBC_CHECK_ARG(szNewVolume, "((void *)0) != szNewVolume") ||
        !KVLIBC_CHECK_ARG(*szNewVolume, "0 != *szNewVolume"))
        return -1;
    if (pServ->shareKind == KIVO_SERVICE_SHARE_SHARE)
        return 0;  // share data move with their share

    std::string folder = pServ->szName;
    const char *sub = nullptr;
    if (pServ->shareKind == KIVO_SERVICE_SHARE_HIDDEN) {
        folder = "@" + folder;
    } else if (pServ->shareKind == KIVO_SERVICE_SHARE_DATABASE) {
        // Database services share one parent folder, which must stand on the new volume before a
        // folder can be moved into it.
        sub = "@database";
        const std::string db = std::string(szNewVolume) + "/" + sub;
        if (kivo::servicelink::PrepareServiceDir(db.c_str()) != 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to prepare dir [%s]", db.c_str());
            return -1;
        }
    } else {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }

    // Both 1 (too small) and -1 (bad parameters) stop the change before any data is touched.
    const int fit = CheckTargetFolderSize(folder.c_str(), sub, pServ->szVolume, szNewVolume);
    if (fit != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get check free space. [Volume %s] ", szNewVolume);
        KVLIBC_ERR_SET(ERR_TARGET_TOO_SMALL);
        return -1;
    }
    // With "/@database" the path is "/volume1/@database/mysql"; without it, "/volume1/@download".
    const std::string mid = sub ? std::string("/") + sub : std::string();
    char oldPath[4096], newPath[4096];
    snprintf(oldPath, sizeof oldPath, "%s%s/%s", pServ->szVolume, mid.c_str(), folder.c_str());
    snprintf(newPath, sizeof newPath, "%s%s/%s", szNewVolume, mid.c_str(), folder.c_str());

    VOL_PATH_INFO vol;
    if (KIVOVolumePathParse(szNewVolume, &vol) != 1) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to check volume type: newpath = %s", newPath);
        return -1;
    }
    // Without old data there is nothing to move and no lock is taken: making the new folder is
    // enough.
    if (access(oldPath, F_OK) != 0) {
        char *pos = nullptr;
        // A zero return alone is not success: pos must also come back null or empty.
        return KIVOFSMkdirP(newPath, &pos, 1, static_cast<uid_t>(-1), static_cast<gid_t>(-1), -1) == 0 &&
                       (!pos || !*pos)
                   ? 0
                   : -1;
    }
    // Held over the whole move: the move it calls takes it again.
    kivo::VolumeMoveLock lock(szNewVolume);
    if (!lock) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to lock the moves into the volume %s", szNewVolume);
        return -1;
    }
    const bool external = vol.kind == KIVO_VOL_KIND_USB || vol.kind == KIVO_VOL_KIND_SATA ||
                          vol.kind == kVolKindExternal16;
    const int ret = external ? KIVOCopyDirMoveToExternal(oldPath, newPath, 0, nullptr)
                             : KIVOShareMove(oldPath, newPath, SHARE_MOVE_ALL, nullptr);
    // Only a negative result is a failure; positive ones are turned into 0.
    return ret < 0 ? -1 : 0;
}
