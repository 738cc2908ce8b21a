#include <cstring>
#include <syslog.h>

#include "kivo_fs.h"
#include "kvlib_exec.h"
#include "sysdisk.h"

extern "C" int UPDTIMountRootPartition(const char *szDev, const char *szMount, int *pMounted)
{
    if (pMounted)
        *pMounted = 0;
    if (!szDev || !szMount || !*szDev || !*szMount) {
        syslog(LOG_ERR, "%s:%d bad parameters", __FILE_NAME__, __LINE__);
        return -1;
    }
    int rc = KVLIBCExec("/bin/mkdir", "-p", szMount, nullptr, nullptr);
    if (rc != 0) {
        syslog(LOG_ERR, "%s:%d fail to make directory :%s", __FILE_NAME__, __LINE__, szMount);
        return rc;
    }
    PFS_INFO pInfo = nullptr;
    const bool same = FSInfoGet(szMount, &pInfo) == 1 && pInfo &&
                      std::strcmp(pInfo->szDevice, szDev) == 0;
    FSInfoFree(pInfo);
    if (same) {
        syslog(LOG_ERR, "%s:%d already mounted. dev=%s, path=%s", __FILE_NAME__, __LINE__, szDev,
               szMount);
        return 0;
    }
    rc = KVLIBCExec("/bin/mount", szDev, szMount, nullptr, nullptr);
    if (rc != 0) {
        syslog(LOG_ERR, "%s:%d mount root partition failed. devPath=%s, path=%s", __FILE_NAME__,
               __LINE__, szDev, szMount);
        return rc;
    }
    if (pMounted)
        *pMounted = 1;
    return 0;
}

extern "C" int UPDTMountRootPartition(const char *szDev, const char *szMount)
{
    return UPDTIMountRootPartition(szDev, szMount, nullptr);
}
