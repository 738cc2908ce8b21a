/*
 * Builds the sorted list of application ids that applies to users without stored privileges; the
 * caller frees it.
 */
#include "internal.h"

extern "C" PKVLIBSZLIST KIVOUserPrivilegeDefaultGet(void)
{
    PKVLIBSZLIST pList = KVLIBCSzListAlloc(512);
    if (!pList)
        return nullptr;
    for (const char *id : {SZ_APP_FTP, SZ_APP_WEBDAV, SZ_APP_RSYNC, SZ_APP_FILEDECK}) {
        // A failed push drops the partial list, so the result is either complete or null.
        if (KVLIBCSzListPush(&pList, id) < 0) {
            KVLIBCSzListFree(pList);
            return nullptr;
        }
    }
    KVLIBCSzListSort(pList, KVLIBSZLIST_SORT_STR);
    return pList;
}
