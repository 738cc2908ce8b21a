/*
 * Builds the path of the backup folder under the updater directory, and from it the path of a
 * partition's copy.
 */
#include "internal.h"
#include "state/state.h"

namespace updt::flash {

std::string BackupDir()
{
    return std::string(gszUpdaterDir) + "/" SZ_UPDT_BACKUP_DIR;
}

std::string BackupFile(const std::string& name)
{
    return BackupDir() + "/mtd_" + name;
}

}  // namespace updt::flash
