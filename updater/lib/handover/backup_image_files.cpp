#include <syslog.h>

#include "internal.h"
#include "kvlib_exec.h"

using namespace updt::handover;

extern "C" int UPDTBackupImageFiles(int count, const char *szNameSlots, const char *szDir)
{
    if (count < 0 || (count > 0 && !szNameSlots) || !szDir) {
        syslog(LOG_ERR, "%s:%d bad parameters", __FILE_NAME__, __LINE__);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = SlotName(szNameSlots, i);
        const std::string source = FromCurrentDir(name);
        const int rc = KVLIBCExec("/bin/cp", "-f", source.c_str(), szDir, nullptr);
        if (rc != 0) {
            syslog(LOG_ERR,
                   "%s:%d fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d",
                   __FILE_NAME__, __LINE__, name.c_str(), szDir, rc);
            return rc;
        }
    }
    return 0;
}
