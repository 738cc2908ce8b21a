/*
 * Looks up one group by name and gives the caller a filled group. Names that are not local are
 * asked of the system's name service, without the account locks. Local names are read from the
 * cache under the read locks, and one missing there is not looked for elsewhere.
 */
#include <string>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_user.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupGet(const char* szName, PKIVOGROUP* ppGroup)
{
    using namespace kivo::group;
    if (!KVLIBC_CHECK_ARG(szName != nullptr, "((void *)0) != szName") ||
        !KVLIBC_CHECK_ARG(ppGroup != nullptr, "((void *)0) != ppGroup"))
        return -1;
    if (KIVOUserNameKind(szName) != KIVO_GROUP_LOCAL) {
        struct group gr {};
        // Kept in scope beside gr until KIVOGroupAlloc2 has returned, as the entry's strings may
        // lie in it.
        std::string buf;
        if (NssGroup(szName, 0, &gr, buf) != 1)
            return -1;
        return KIVOGroupAlloc2(ppGroup, gr.gr_name, static_cast<int>(gr.gr_gid), gr.gr_mem);
    }
    char szKey[128];
    const int n = UpperName(szName, szKey, sizeof szKey);
    if (n < 0)
        return -1;
    kivo::LockGuard lock = kivo::accounts::AccountLocks(kReadLocks, false);
    if (!lock.Held())
        return -1;
    PKIVOGROUPDB pDb = KIVOGroupDBOpen();
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    std::string value;
    int ret = -1;
    if (!GetText(pDb->pGRPName, szKey, n + 1, value)) {
        // Whatever made the read fail, the caller sees "group not found".
        KVLIBC_ERR_SET(ERR_GROUP_NOT_FOUND);
    } else if (KIVOGroupDBUnpack(value.c_str(), ppGroup) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOGroupDBUnpack failed. kivoerr=0x%04X", KVLIBCErrGet());
    } else {
        ret = 0;
    }
    KIVOGroupDBClose(pDb);
    // A failed release overrides a successful lookup, so -1 can come back with *ppGroup already
    // filled.
    return lock.Release() != 0 ? -1 : ret;
}
