#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_user.h"
#include "kvlib_error.h"

namespace {

bool Inside(const void* p, const KIVOGROUP* pBlock)
{
    if (!p || !pBlock)
        return false;
    const auto* b = reinterpret_cast<const char*>(pBlock);
    const auto* q = static_cast<const char*>(p);
    return std::greater_equal<const char*>()(q, b) && std::less<const char*>()(q, b + pBlock->cbAlloc);
}

}  // namespace

extern "C" int KIVOGroupAlloc2(PKIVOGROUP* ppGroup, const char* szName, int gid, char** ppszMembers)
{
    if (!ppGroup || !szName || Inside(szName, *ppGroup) || Inside(ppszMembers, *ppGroup)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::vector<const char*> members;
    for (char** m = ppszMembers; m && *m; ++m) {
        if (Inside(*m, *ppGroup)) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        if (**m && std::strcmp(*m, "nobody") != 0)
            members.push_back(*m);
    }
    size_t need = sizeof(KIVOGROUP) + (members.size() + 1) * sizeof(char*) + std::strlen(szName) + 1;
    for (const char* m : members)
        need += std::strlen(m) + 1;
    KIVOGROUP* p = *ppGroup;
    size_t cbAlloc = p ? static_cast<size_t>(p->cbAlloc) : 0;
    if (need > cbAlloc) {
        // realloc keeps the old record when it cannot grow.
        void* n = std::realloc(p, need);
        if (!n) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            KIVO_LOG(LOG_ERR, "KVLIBCCheckAndRealloc failed. kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
        p = static_cast<KIVOGROUP*>(n);
        cbAlloc = need;
    }
    std::memset(p, 0, cbAlloc);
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
    p->cbAlloc = static_cast<int>(cbAlloc);
    *ppGroup = p;
    return 0;
}
