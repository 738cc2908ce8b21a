/*
 * Empties the folder by removing it whole and making it again, parents included. A failed removal
 * is logged but does not end the call.
 */
#include "handover.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

extern "C" int UPDTMakeBootFolder(const char *szDir)
{
    // An empty path is refused like a null one, before it can reach rm.
    if (!szDir || !*szDir) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // With -f, a folder that does not exist yet is no failure.
    int rc = KVLIBCExec("/bin/rm", "-rf", szDir, nullptr, nullptr);
    if (rc != 0)
        KIVO_LOG(LOG_ERR, "fail to clear kivo boot folder (%s). WEXITSTATUS()=%d", szDir, rc);
    // "mkdir -p" already succeeds on an existing folder: its status alone decides.
    rc = KVLIBCExec("/bin/mkdir", "-p", szDir, nullptr, nullptr);
    if (rc != 0) {
        KIVO_LOG(LOG_ERR, "fail to create kivo boot folder (%s). WEXITSTATUS()=%d", szDir, rc);
        return rc;
    }
    return 0;
}
