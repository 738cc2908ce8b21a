#include <syslog.h>

#include "handover.h"
#include "kvlib_exec.h"

extern "C" int UPDTMakeBootFolder(const char *szDir)
{
    if (!szDir || !*szDir) {
        syslog(LOG_ERR, "%s:%d bad parameters", __FILE_NAME__, __LINE__);
        return -1;
    }
    int rc = KVLIBCExec("/bin/rm", "-rf", szDir, nullptr, nullptr);
    if (rc != 0)
        syslog(LOG_ERR, "%s:%d fail to clear kivo boot folder (%s). WEXITSTATUS()=%d",
               __FILE_NAME__, __LINE__, szDir, rc);
    // "mkdir -p" already succeeds on an existing folder: its status alone decides.
    rc = KVLIBCExec("/bin/mkdir", "-p", szDir, nullptr, nullptr);
    if (rc != 0) {
        syslog(LOG_ERR, "%s:%d fail to create kivo boot folder (%s). WEXITSTATUS()=%d",
               __FILE_NAME__, __LINE__, szDir, rc);
        return rc;
    }
    return 0;
}
