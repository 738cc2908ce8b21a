/*
 * Splits a comma-separated list of names and filters it into the caller's buffer. Both entry
 * points go through Filter: one passes no facts and ends in USERIValidUserListGet, the other hands
 * its own facts to USERIValidUserListFilter. The databases are borrowed and stay open; the user
 * database is required, while the group database is passed on unchecked.
 */
#include <vector>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/valid_users.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace {

// The list split at "," with its empty fields kept, then filtered; without
// facts the filter asks the system for them.
int Filter(char *szList, char **ppOut, size_t *pcb, PKIVOGROUPDB pGroupDb, PKIVOUSERDB pUserDb,
           const kivo::user::ValidUserFacts *pFacts)
{
    if (!szList || !ppOut || !pcb || !pUserDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> items(KVLIBCSzListAlloc(512));
    if (!items || KVLIBCStrSep(szList, ",", items.addr()) < 0)
        return -1;
    // The vector holds only pointers obtained from items, which therefore has to stay alive and
    // unchanged until the filter has returned.
    std::vector<const char *> names;
    for (int i = 0; i < items.get()->nItem; ++i)
        names.push_back(KVLIBCSzListGet(items.get(), i));
    if (!pFacts)
        return USERIValidUserListGet(names, pGroupDb, pUserDb, ppOut, pcb);
    return USERIValidUserListFilter(names, pGroupDb, pUserDb, *pFacts, ppOut, pcb);
}

}  // namespace

extern "C" int KIVOUserGetValidUserList2(char *szList, char **ppOut, size_t *pcb, struct _tag_KIVOGROUPDB *pGroupDb,
                                         PKIVOUSERDB pUserDb)
{
    return Filter(szList, ppOut, pcb, pGroupDb, pUserDb, nullptr);
}

int kivo::user::ValidUserList(char *szList, char **ppOut, size_t *pcb, PKIVOGROUPDB pGroupDb, PKIVOUSERDB pUserDb,
                              const ValidUserFacts &facts)
{
    return Filter(szList, ppOut, pcb, pGroupDb, pUserDb, &facts);
}
