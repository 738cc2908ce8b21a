/*
 * Gets the image names, mounts the system disk's root, checks for room, then recreates the
 * migration folder and copies the images into it. The space check measures the mounted disk, and
 * the old folder is emptied only once that check has passed. The first step to fail ends the work.
 */
#include <string>

#include "handover.h"
#include "kivo_cxx/log.h"
#include "kivo_system.h"
#include "sysdisk/sysdisk.h"

extern "C" int UPDTBackupMigrationImage(void)
{
    // 576 bytes hold nine name slots of 64 bytes.
    char szNames[UPDT_PATCH_LIST_SIZE] = {};
    int count = 0;
    if (KIVOSystemPatchFileGet(szNames, sizeof szNames, &count) != 0) {
        KIVO_LOG(LOG_ERR, "fail to get system patch file names");
        return -1;
    }
    // Each step stands on the one before: copying after a failed mount would
    // fill the folder of that name on the running root instead.
    updt::sysdisk::TmpRootMount root;
    int rc = root.Mount();
    if (rc != 0)
        return rc;
    // The old folder still stands at this point, so the space its files take is not counted as
    // free.
    rc = CheckMigrationBackupSpace(count, szNames, SZ_UPDT_TMP_ROOT);
    if (rc != 0) {
        KIVO_LOG(LOG_ERR, "not enough space for backup kivo image.");
        return rc;
    }
    const std::string folder = std::string(SZ_UPDT_TMP_ROOT) + SZ_UPDT_MIGRATION_DIR;
    rc = UPDTMakeBootFolder(folder.c_str());
    if (rc != 0) {
        KIVO_LOG(LOG_ERR, "fail to make kivo boot folder (%s).", folder.c_str());
        return rc;
    }
    rc = UPDTBackupImageFiles(count, szNames, folder.c_str());
    if (rc != 0) {
        KIVO_LOG(LOG_ERR, "fail to back up image to %s", folder.c_str());
        return rc;
    }
    KIVO_LOG(LOG_ERR, "successfully backup image for System Migration in path (%s).",
             folder.c_str());
    return 0;
}
