/*
 * Collects the names from the "admin users" setting in the global section of the share database,
 * groups in one list and users in the other. Both lists must exist and are emptied first. If the
 * setting is absent they stay empty and the result is still 0. The database is closed once the
 * section has been fetched, and the rest works on that list alone.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_listdb.h"
#include "kvlib_string.h"

extern "C" int KIVOGroupDomainAdminListGet(PKVLIBSZLIST* ppGroups, PKVLIBSZLIST* ppUsers)
{
    if (!KVLIBC_CHECK_ARG(ppGroups && *ppGroups, "NULL != ppGroupList && NULL != *ppGroupList") ||
        !KVLIBC_CHECK_ARG(ppUsers && *ppUsers, "NULL != ppUserList && NULL != *ppUserList"))
        return -1;
    KVLIBCSzListRemoveAll(*ppGroups);
    KVLIBCSzListRemoveAll(*ppUsers);
    PKIVOSHAREDB pShares = KIVOShareDBOpen();
    if (!pShares) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> global(KVLIBCListDBGet(pShares->pDb, "global"));
    KIVOShareDBClose(pShares);
    if (!global) {
        KIVO_LOG(LOG_ERR, "KVLIBCListDBGet(%s) failed (%m)[0x%04X %s:%d]", "global", KIVO_ERR_STATE_ARGS);
        return -1;
    }
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> pair(KVLIBCSzListAlloc(512)), items(KVLIBCSzListAlloc(512));
    if (!pair || !items)
        return -1;
    // The loop starts at 1, so the section's first item is never read as a setting.
    for (int i = 1; i < global.get()->nItem; ++i) {
        // Emptied for each line, so that items 0 and 1 can only be the key and value of this one.
        KVLIBCSzListRemoveAll(pair.get());
        const char* line = KVLIBCSzListGet(global.get(), i);
        if (!std::strchr(line, '=') || KVLIBCStrSepPair(line, pair.addr()) != 0 ||
            std::strcmp(KVLIBCSzListGet(pair.get(), 0), "admin users") != 0)
            continue;
        if (KVLIBCStrSep(KVLIBCSzListGet(pair.get(), 1), ",", items.addr()) < 0)
            return -1;
        for (int j = 0; j < items.get()->nItem; ++j) {
            const char* item = KVLIBCSzListGet(items.get(), j);
            // A leading '@' marks a group and is taken off: "@staff,u1" puts "staff" in the group
            // list and "u1" in the user list.
            const int r = item[0] == '@' ? KVLIBCSzListPush(ppGroups, item + 1) : KVLIBCSzListPush(ppUsers, item);
            if (r < 0)
                return -1;
        }
        // The first matching line decides; later ones are not read.
        break;
    }
    return 0;
}
