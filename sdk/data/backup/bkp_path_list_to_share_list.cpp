/*
 * Collects share names from a colon-separated path list into the caller's list. Each path is split
 * at "/" and the part at index 1 is taken, so "x/photo/a" gives "photo".
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_string.h"
#include "kvlib_szlist.h"

extern "C" int KIVOBkpPathListToShareList(const char *szPathList, PKVLIBSZLIST *ppShares)
{
    if (!szPathList || !ppShares || !*ppShares) {
        KIVO_BKP_LOG(0, "Bad paremeter");
        return -1;
    }
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> paths(KVLIBCSzListAlloc(1024)), parts(KVLIBCSzListAlloc(1024));
    if (!paths || !parts) {
        KIVO_BKP_LOG(0, "Out of memory!!");
        return -1;
    }
    if (KVLIBCStrSep(szPathList, ":", paths.addr()) < 0) {
        KIVO_BKP_LOG(0, "KVLIBCStrSep() failed");
        return -1;
    }
    for (int i = 0; i < paths.get()->nItem; ++i) {
        const char *item = KVLIBCSzListGet(paths.get(), i);
        // A path without "/" names no share.
        if (!item || !*item || !std::strchr(item, '/'))
            continue;
        // Emptied first, so that index 1 belongs to this path and not to one handled before it.
        KVLIBCSzListRemoveAll(parts.get());
        if (KVLIBCStrSep(item, "/", parts.addr()) < 0) {
            KIVO_BKP_LOG(0, "KVLIBCStrSep() failed");
            return -1;
        }
        const char *share = KVLIBCSzListGet(parts.get(), 1);
        // Names already present are skipped, including those the caller put there. If a push
        // fails, the names added so far stay in the list.
        if (share && *share && KVLIBCSzListFind(*ppShares, share) < 0 && KVLIBCSzListPush(ppShares, share) < 0)
            return -1;
    }
    return 0;
}
