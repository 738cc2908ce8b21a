#include <string>

#include "handover.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"
#include "state/state.h"

extern "C" void UPDTRemoveBackup(void)
{
    const std::string path = std::string(gszUpdaterDir) + "/" + SZ_UPDT_BACKUP_DIR;
    const int rc = KVLIBCExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr);
    if (rc != 0)
        KIVO_LOG(LOG_ERR, "fail to remove %s [%d]", path.c_str(), rc);
}
