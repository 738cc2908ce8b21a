/*
 * Runs a rule over the deny, read-write and read-only lists of the shares that the cursor yields,
 * then stores those with a changed list. The walk only collects changes, and the writes start
 * after it has ended, so records are not altered under the cursor. A dump of the database closes
 * the run.
 */
#include <map>
#include <set>
#include <string>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/share_lists.h"
#include "kvlib_error.h"

namespace kivo::share {

int RewriteShareLists(PKIVOSHAREDB pShares, const ListRule& rule)
{
    if (!pShares) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    struct Lists {
        std::string deny, rw, ro;
    };
    std::map<std::string, Lists> changed;
    std::set<std::string> seen;
    kivo::BlockOwner<KIVOSHARE, KIVOShareFree> share;
    while (KIVOShareDBCursorGet(pShares, share.addr()) == 0) {
        const KIVOSHARE* s = share.get();
        // A name that the cursor yields again is handled once.
        if (!seen.insert(s->szName).second)
            continue;
        Lists l{s->szDenyList ? s->szDenyList : "", s->szRWList ? s->szRWList : "", s->szROList ? s->szROList : ""};
        int n = 0;
        for (std::string* list : {&l.deny, &l.rw, &l.ro}) {
            std::string out;
            // A negative result ends the run before anything is stored, 1 means that `out`
            // replaces the list, and other results keep the list.
            const int r = rule(list->c_str(), out);
            if (r < 0)
                return -1;
            if (r == 1) {
                *list = std::move(out);
                ++n;
            }
        }
        if (n > 0)
            changed.emplace(s->szName, std::move(l));
    }
    // The loop stops on any nonzero result, and only this error code means that the walk was
    // complete.
    if (KVLIBCErrGet() != ERR_DB_CURSOR_END) {
        KIVO_LOG(LOG_ERR, "KIVOShareDBCursorGet() error. kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    for (const auto& [name, l] : changed) {
        kivo::BlockOwner<KIVOSHARE, KIVOShareFree> old;
        if (KIVOShareDBGet(pShares, name.c_str(), old.addr()) != 0)
            return -1;
        // A shallow copy: its strings belong to `old` and to the map, so both must outlive the set
        // call and `f` itself is not freed.
        KIVOSHARE f = *old.get();
        f.szDenyList = const_cast<char*>(l.deny.c_str());
        f.szRWList = const_cast<char*>(l.rw.c_str());
        f.szROList = const_cast<char*>(l.ro.c_str());
        if (KIVOShareDBSet(pShares, name.c_str(), &f) != 0) {
            KIVO_LOG(LOG_ERR, "KIVOShareDBSet %s failed. kivoerr=0x%04X", name.c_str(), KVLIBCErrGet());
            return -1;
        }
    }
    // The dump depends on shares seen, not on shares changed: it also runs when no list was
    // altered.
    if (!seen.empty() && KIVOShareDBDump(pShares) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOShareDBDump failed. kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace kivo::share
