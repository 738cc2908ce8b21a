/*
 * Creates the mount point, then mounts the device unless it is already there, and reports through
 * pMounted whether this call did it.
 */
#include <cstring>

#include "kivo_cxx/log.h"
#include "kivo_fs.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "sysdisk.h"

extern "C" int UPDTIMountRootPartition(const char *szDev, const char *szMount, int *pMounted)
{
    // Cleared first so that each early return reports no mount made.
    if (pMounted)
        *pMounted = 0;
    // A leading '-' would reach mkdir or mount as an option.
    if (!szDev || !szMount || !*szDev || !*szMount || *szDev == '-' || *szMount == '-') {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int rc = KVLIBCExec("/bin/mkdir", "-p", szMount, nullptr, nullptr);
    if (rc != 0) {
        KIVO_LOG(LOG_ERR, "fail to make directory :%s", szMount);
        return rc;
    }
    PFS_INFO pInfo = nullptr;
    // The device names must match exactly; the result is kept because pInfo is freed before it is
    // used.
    const bool same = FSInfoGet(szMount, &pInfo) == 1 && pInfo &&
                      std::strcmp(pInfo->szDevice, szDev) == 0;
    FSInfoFree(pInfo);
    if (same) {
        KIVO_LOG(LOG_ERR, "already mounted. dev=%s, path=%s", szDev, szMount);
        return 0;
    }
    rc = KVLIBCExec("/bin/mount", szDev, szMount, nullptr, nullptr);
    if (rc != 0) {
        KIVO_LOG(LOG_ERR, "mount root partition failed. devPath=%s, path=%s", szDev, szMount);
        return rc;
    }
    if (pMounted)
        *pMounted = 1;
    return 0;
}
