/*
 * Keeps the service links in step when a share is renamed or moved. A failed link step is only
 * logged; just null arguments give -1.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOServiceShareUpdate(const char *szOldName, const char *szNewName,
                                      const char *szNewPath)
{
    if (!szOldName || !szNewName || !szNewPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The removal must come first: if both names are the same, the reverse order would delete the
    // link just set.
    if (const int id = KIVOServiceIdGet(szOldName); id > 0 && KIVOServiceLinkRemove(id) != 0)
        KIVO_LOG_FILE_FN_AT(LOG_ERR, __FILE_NAME__, __LINE__, "KIVOServiceShareUpdate",
                            "Failed to execute KIVOServiceLinkRemove , SERV_SHARE_ID : %d.\n", id);
    if (const int id = KIVOServiceIdGet(szNewName); id > 0 && KIVOServiceLinkSet(id, szNewPath) != 0)
        KIVO_LOG_FILE_FN_AT(LOG_ERR, __FILE_NAME__, __LINE__, "KIVOServiceShareUpdate",
                            "Failed to execute KIVOServiceLinkSet , SERV_SHARE_ID : %d, share name : %s, " "volume : %s.\n",
                            id, szNewName, szNewPath);
    return 0;
}
