/*
 * Stores a sorted copy of a user's privilege list in the privilege table of a database the caller
 * has open. Working on a copy leaves the caller's list in its own order, and admin and guest are
 * skipped with 0.
 */
#include <cstring>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_listdb.h"

int USERIPrivilegeSet(PKIVOUSERDB pDb, const char *szName, PKVLIBSZLIST pList)
{
    if (!pDb || !szName || !pList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (strcasecmp(szName, "admin") == 0 || strcasecmp(szName, "guest") == 0)
        return 0;
    // Starts at the source's allocated size; the pushes take pNew by address, so the pointer may
    // change as the list grows.
    PKVLIBSZLIST pNew = KVLIBCSzListAlloc(pList->cbAlloc);
    if (!pNew) {
        KIVO_LOG(LOG_ERR, "KVLIBCSzListAlloc failed. key=[%s], error=[0x%04X %s:%d]", szName, KIVO_ERR_STATE_ARGS);
        return -1;
    }
    for (int i = 0; i < pList->nItem; ++i) {
        const char *id = KVLIBCSzListGet(pList, i);
        // A failed push is only logged, so the call can still return 0 with that id absent from
        // the stored list.
        if (id && KVLIBCSzListPush(&pNew, id) < 0)
            KIVO_LOG(LOG_ERR, "KVLIBCSzListPush failed. key=[%s], value=[%s], error=[0x%04X %s:%d]", szName, id,
                     KIVO_ERR_STATE_ARGS);
    }
    KVLIBCSzListSort(pNew, KVLIBSZLIST_SORT_STR);
    const int r = KVLIBCListDBSet1(pDb->pPWDAppPriv, szName, pNew, 0);
    // Freed before r is examined, so both outcomes release the copy.
    KVLIBCSzListFree(pNew);
    if (r != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCListDBSet1 failed. error=[0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
