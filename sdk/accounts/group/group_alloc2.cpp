/*
 * Builds a KIVOGROUP as one block: the struct, its array of member pointers, then the strings they
 * point to. The size is worked out first, so that the block at *ppGroup can be reused or replaced
 * in one step.
 */
#include <cstring>
#include <vector>

#include "internal.h"
#include "kivo_cxx/account_record.h"
#include "kivo_user.h"
#include "kvlib_error.h"

using kivo::accounts::InsideRecord;

extern "C" int KIVOGroupAlloc2(PKIVOGROUP* ppGroup, const char* szName, int gid, char** ppszMembers)
{
    // Arguments that lie inside the old record are refused, as that record is cleared before the
    // strings are copied.
    if (!ppGroup || !szName || InsideRecord(szName, *ppGroup) || InsideRecord(ppszMembers, *ppGroup)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::vector<const char*> members;
    for (char** m = ppszMembers; m && *m; ++m) {
        if (InsideRecord(*m, *ppGroup)) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        if (**m && std::strcmp(*m, "nobody") != 0)
            members.push_back(*m);
    }
    // The extra pointer ends the array with null. For "dev" with members "al" and "bo" this is the
    // struct, 3 pointers and 4 + 3 + 3 bytes of text.
    size_t need = sizeof(KIVOGROUP) + (members.size() + 1) * sizeof(char*) + std::strlen(szName) + 1;
    for (const char* m : members)
        need += std::strlen(m) + 1;
    KIVOGROUP* p = kivo::accounts::ClearedRecord(*ppGroup, need);
    if (!p)
        return -1;
    p->ppszMember = reinterpret_cast<char**>(p + 1);
    char* cur = reinterpret_cast<char*>(p->ppszMember + members.size() + 1);
    auto put = [&cur](const char* s) {
        const size_t cb = std::strlen(s) + 1;
        std::memcpy(cur, s, cb);
        char* at = cur;
        cur += cb;
        return at;
    };
    p->szName = put(szName);
    for (size_t i = 0; i < members.size(); ++i)
        p->ppszMember[i] = put(members[i]);
    p->gid = gid;
    p->kind = KIVOUserNameKind(szName);
    *ppGroup = p;
    return 0;
}
