#include <cerrno>
#include <string>

#include "handover.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"
#include "state/state.h"

extern "C" void UPDTRemoveBackup(void)
{
    const std::string path = std::string(gszUpdaterDir) + "/" + SZ_UPDT_BACKUP_DIR;
    const int rc = KVLIBCExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr);
    if (rc != 0)
        KIVO_LOG(LOG_ERR, "fail to remove %s [%d]", path.c_str(), rc);
    // The run returns next: the removal lasts only once its folder is synced.
    else if (kivo::SyncFolderOf(path) != 0)
        KIVO_LOG(LOG_ERR, "sync of %s fail, errno=%d/%m", gszUpdaterDir, errno);
}
