/*
 * Filters user and @group names and joins the ones kept with commas in the caller's buffer, in
 * order of first appearance. USERIValidUserListGet gathers the domain facts and hands them to
 * USERIValidUserListFilter, which can also be called with facts already at hand. A name looked up
 * in a database comes out in its stored spelling or is dropped when not found, while a domain name
 * that cannot be checked now comes out as given.
 */
#include <cstring>
#include <set>
#include <string>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/valid_users.h"
#include "kivo_domain.h"
#include "kivo_group.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace kivo::user {

ValidUserFacts ValidUserFactsGet(PKIVOGROUPDB pGroupDb, PKIVOUSERDB pUserDb)
{
    ValidUserFacts f;
    // A null database, or an answer other than 1, counts as not stale.
    f.groupDomainStale = pGroupDb && KIVOWinBdbIsNeedToRebuild(pGroupDb->pGRPName) == 1;
    f.userDomainStale = pUserDb && KIVOWinBdbIsNeedToRebuild(pUserDb->pPWDName) == 1;
    char szName[1024];
    int bDomain = 0, bRunSamba = 0;
    // A failed query counts as no domain, and the filter then leaves domain names out.
    if (WINIQuery1(szName, sizeof szName, &bDomain, &bRunSamba) != 0)
        bDomain = bRunSamba = 0;
    f.domain = bDomain != 0;
    f.runSamba = bRunSamba != 0;
    return f;
}

}  // namespace kivo::user

int USERIValidUserListGet(const std::vector<const char *> &names, struct _tag_KIVOGROUPDB *pGroupDb, PKIVOUSERDB pUserDb,
                          char **ppOut, size_t *pcb)
{
    return USERIValidUserListFilter(names, pGroupDb, pUserDb, kivo::user::ValidUserFactsGet(pGroupDb, pUserDb), ppOut,
                                    pcb);
}

int USERIValidUserListFilter(const std::vector<const char *> &names, struct _tag_KIVOGROUPDB *pGroupDb,
                             PKIVOUSERDB pUserDb, const kivo::user::ValidUserFacts &facts, char **ppOut, size_t *pcb)
{
    using namespace kivo::user;
    if (!pUserDb || !ppOut || !pcb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const bool bGroupDomainStale = facts.groupDomainStale;
    const bool bUserDomainStale = facts.userDomainStale;
    const bool bDomain = facts.domain, bRunSamba = facts.runSamba;
    std::set<std::string> seen;
    std::string out;
    for (const char *name : names) {
        if (!name || strcasecmp(name, "nobody") == 0)
            continue;
        const int kind = KIVOUserNameKind(name);
        if (kind == KIVO_USER_DOMAIN && !bDomain)
            continue;
        // A member whose SMB service is off cannot ask the domain; dropping
        // its domain names here would lose them at the next dump.
        const bool bAsIs = kind == KIVO_USER_DOMAIN && !bRunSamba;
        char szKey[493];
        const size_t cbKey = UpperKey(name, szKey, sizeof szKey);
        if (cbKey == 0)
            return -1;
        // Keys are upper-cased, so of "Bob" and "bob" only the first is considered.
        if (!seen.insert(szKey).second)
            continue;
        std::string kept;
        if (name[0] == '@') {
            // A group name that gets this far without a group database fails the whole call, even
            // one that would be kept as it is.
            if (!pGroupDb) {
                KVLIBC_ERR_SET(ERR_BAD_FORMAT);
                return -1;
            }
            if (bAsIs || (kind == KIVO_USER_DOMAIN && bGroupDomainStale)) {
                kept = name;
            } else {
                char szStored[KIVO_GROUP_KEY_MAX];
                // cbKey counts the terminator: "@staff" gives 7, and taking off the terminator and
                // the '@' leaves the 5 characters of STAFF.
                if (KIVOGroupDBCheckExists(pGroupDb, szKey + 1, static_cast<int>(cbKey - 2), szStored,
                                           sizeof szStored) != 1)
                    continue;
                kept = std::string("@") + szStored;
            }
        } else if (bAsIs || (kind == KIVO_USER_DOMAIN && bUserDomainStale)) {
            kept = name;
        } else {
            char szStored[493];
            if (KIVOUserDBCheckExists(pUserDb, szKey, static_cast<int>(cbKey - 1), szStored, sizeof szStored) != 1)
                continue;
            kept = szStored;
        }
        if (!out.empty())
            out += ',';
        out += kept;
    }
    // With no name kept this still yields an empty string; the failures above leave *ppOut as it
    // was.
    if (KVLIBCCheckAndRealloc(reinterpret_cast<void **>(ppOut), pcb, out.size() + 1) != 0)
        return -1;
    std::memcpy(*ppOut, out.c_str(), out.size() + 1);
    return 0;
}
