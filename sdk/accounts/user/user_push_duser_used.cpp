/*
 * Collects the domain users named in the shares' read-write lists and adds them to the caller's
 * list. The cursor yields one share at a time; plain names go straight to Offer, while entries
 * starting with "@" are expanded into members that go through OfferAll. One seen hash spans all
 * shares, so a name found twice is added once. The result is the number added or -1, and after -1
 * the names pushed so far remain in the list.
 */
#include <cstring>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace {

using List = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

// 1 added, 0 passed over, -1.
int Offer(const char *szName, PKVLIBSZHASH *ppSeen, PKVLIBSZLIST *ppList)
{
    // Only the hash is asked, so a name the caller's list held beforehand can be added again.
    if (KIVOUserNameKind(szName) != KIVO_USER_DOMAIN || KVLIBCSzHashGetValue(*ppSeen, szName))
        return 0;
    if (KVLIBCSzHashSetValue(ppSeen, szName, "1") < 0) {
        KIVO_LOG(LOG_ERR, "HashSetValue %s fail", szName);
        return -1;
    }
    if (KVLIBCSzListPush(ppList, szName) < 0) {
        KIVO_LOG(LOG_ERR, "ListPush %s fail", szName);
        return -1;
    }
    return 1;
}

// Offers every name of the list; the number added or -1.
int OfferAll(PKVLIBSZLIST pNames, PKVLIBSZHASH *ppSeen, PKVLIBSZLIST *ppList)
{
    int added = 0;
    for (int i = 0; i < pNames->nItem; ++i) {
        const int r = Offer(KVLIBCSzListGet(pNames, i), ppSeen, ppList);
        if (r < 0)
            return -1;
        added += r;
    }
    return added;
}

}  // namespace

extern "C" int KIVOUserPushDUserUsed(PKVLIBSZLIST *ppList)
{
    if (!ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKIVOSHAREDB pShares = KIVOShareDBOpen();
    if (!pShares) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // Registered right after the open, so that each return below closes the database.
    kivo::ScopeExit close([&] { KIVOShareDBClose(pShares); });
    List items(KVLIBCSzListAlloc(512)), members(KVLIBCSzListAlloc(512));
    kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree> seen(KVLIBCSzHashAlloc(512));
    kivo::BlockOwner<KIVOSHARE, KIVOShareFree> share;
    if (!items || !members || !seen) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    int count = 0;
    for (;;) {
        if (KIVOShareDBCursorGet(pShares, share.addr()) != 0) {
            if (KVLIBCErrGet() == ERR_DB_CURSOR_END)
                return count;
            KIVO_LOG(LOG_ERR, "KIVOShareDBCursorGet() error. kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
        // The list is reused from share to share, so the previous share's names have to go first.
        KVLIBCSzListRemoveAll(items.get());
        if (KVLIBCStrSep(share.get()->szRWList, ",", items.addr()) < 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCStrSep failed");
            return -1;
        }
        for (int i = 0; i < items.get()->nItem; ++i) {
            const char *item = KVLIBCSzListGet(items.get(), i);
            int r;
            // An empty field also goes to Offer, where it counts as a local name and is passed
            // over.
            if (item[0] != '@') {
                r = Offer(item, seen.addr(), ppList);
            } else {
                KVLIBCSzListRemoveAll(members.get());
                // Domain names are asked without regard to case.
                const bool bAllDomain = strcasestr(item, "\\domain users") != nullptr;
                // The two calls report differently: KIVOUserEnum returns a count, so only a
                // negative value fails, whereas the group listing must return 0. Asking for
                // KIVO_USER_DOMAIN alone keeps KIVOUserEnum from calling back into this function.
                if (bAllDomain ? KIVOUserEnum(members.addr(), KIVO_USER_DOMAIN) < 0
                               : KIVOGroupListMember(item + 1, members.addr()) != 0)
                    continue;  // a group that cannot be listed names nobody here
                r = OfferAll(members.get(), seen.addr(), ppList);
                if (r >= 0 && bAllDomain)
                    return count + r;  // every domain user is in the list now
            }
            if (r < 0)
                return -1;
            // Shares listing "DOM\ann,bob" and "DOM\ann" bring the count to 1: bob is local, and
            // the second DOM\ann is already in the hash.
            count += r;
        }
    }
}
