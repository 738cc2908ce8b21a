#include <string>
#include <syslog.h>

#include "handover.h"
#include "kvlib_exec.h"
#include "state/state.h"

extern "C" void UPDTRemoveBackup(void)
{
    const std::string path = std::string(gszUpdaterDir) + "/" + SZ_UPDT_BACKUP_DIR;
    const int rc = KVLIBCExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr);
    if (rc != 0)
        syslog(LOG_ERR, "%s:%d fail to remove %s [%d]", __FILE_NAME__, __LINE__, path.c_str(), rc);
}
