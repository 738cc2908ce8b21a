/*
 * Replaces renamed users in the member lists of the stored groups. One pass over the database
 * collects the groups that hold a renamed member, a second stores them again, and one dump at the
 * end writes them out. The change hash is looked up by upper-cased old name and gives the new
 * name. An error returns -1 before the dump, even if some groups were already set in the open
 * database.
 */
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_group.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace {

// Holds its own copies of the strings, because the walk reuses one record for each group it reads.
struct Changed {
    std::string key;
    std::string name;
    int gid;
    std::vector<std::string> members;
};

}  // namespace

extern "C" int KIVOUserModifyGroup(PKVLIBSZHASH pChangeHash)
{
    if (!pChangeHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKIVOGROUPDB pDb = KIVOGroupDBOpen();
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    kivo::ScopeExit close([&] { KIVOGroupDBClose(pDb); });
    std::set<std::string> seen;
    std::vector<Changed> changed;
    kivo::BlockOwner<KIVOGROUP, KIVOGroupFree> group;
    // Collected first: a group stored during the walk could move records
    // under the cursor.
    while (KIVOGroupDBGetByCursor(pDb, group.addr(), KIVO_GROUP_ALL, 1) == 0) {
        const KIVOGROUP* g = group.get();
        char key[KIVO_USER_KEY_MAX];
        const int n = KVLIBCUnicodeUTF8StrUpper(g->szName, key, sizeof key);
        if (n < 0 || n >= static_cast<int>(sizeof key)) {
            KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper [%s] failed", g->szName);
            return -1;
        }
        // A key met twice is handled once, by its first record, even if that record has no
        // members.
        if (!seen.insert(key).second || !g->ppszMember || !g->ppszMember[0])
            continue;
        Changed c{key, g->szName, g->gid, {}};
        bool bChanged = false;
        for (char** m = g->ppszMember; *m; ++m) {
            if (!**m)
                continue;
            char upper[493];
            const int cch = KVLIBCUnicodeUTF8StrUpper(*m, upper, sizeof upper);
            if (cch < 0 || cch >= static_cast<int>(sizeof upper)) {
                KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper failed, str=%s", *m);
                return -1;
            }
            // Members without a rename are kept too, since the whole list is stored again:
            // alice,bob with ALICE mapped to alicia becomes alicia,bob.
            const char* renamed = KVLIBCSzHashGetValue(pChangeHash, upper);
            c.members.emplace_back(renamed ? renamed : *m);
            bChanged = bChanged || renamed;
        }
        if (bChanged)
            changed.push_back(std::move(c));
    }
    // The loop stops on whatever makes the cursor call fail, so the error code has to tell a
    // finished walk from a broken one.
    if (KVLIBCErrGet() != ERR_DB_CURSOR_END) {
        KIVO_LOG(LOG_ERR, "KIVOGroupDBGetByCursor() error. kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    for (Changed& c : changed) {
        // These pointers lead into c.members, which must stay unchanged until the record is built;
        // the null entry ends the list.
        std::vector<char*> members;
        for (std::string& m : c.members)
            members.push_back(m.data());
        members.push_back(nullptr);
        kivo::BlockOwner<KIVOGROUP, KIVOGroupFree> rec;
        if (KIVOGroupAlloc2(rec.addr(), c.name.c_str(), c.gid, members.data()) != 0 ||
            KIVOGroupDBSet(pDb, c.key.c_str(), static_cast<int>(c.key.size()), rec.get()) != 0) {
            KIVO_LOG(LOG_ERR, "KIVOGroupDBSet %s failed. kivoerr=0x%04X", c.key.c_str(), KVLIBCErrGet());
            return -1;
        }
    }
    // Without a changed group nothing is dumped and the call succeeds.
    if (!changed.empty() && KIVOGroupDBDump(pDb) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOGroupDBDump failed. kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    return 0;
}
