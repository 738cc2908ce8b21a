#include <cstdlib>
#include <cstring>
#include <functional>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

bool Inside(const void* p, const KIVOUSER* pBlock)
{
    if (!p || !pBlock)
        return false;
    const auto* b = reinterpret_cast<const char*>(pBlock);
    const auto* q = static_cast<const char*>(p);
    return std::greater_equal<const char*>()(q, b) && std::less<const char*>()(q, b + pBlock->cbAlloc);
}

}  // namespace

extern "C" int KIVOUserAlloc(PKIVOUSER *ppUser, const char *szName, const char *szPasswd, int uid, int gid,
                             const char *szGecos, const char *szHome, const char *szShell, int expire,
                             int bNoChangePw, const char *szMail)
{
    const char *strs[] = {szName, szPasswd, szGecos, szHome, szShell, szMail};
    if (!ppUser || !szName || !*szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (const char *s : strs) {
        if (Inside(s, *ppUser)) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
    }
    size_t need = sizeof(KIVOUSER);
    for (const char *s : strs)
        need += (s ? std::strlen(s) : 0) + 1;
    KIVOUSER *p = *ppUser;
    size_t cbAlloc = p ? static_cast<size_t>(p->cbAlloc) : 0;
    if (need > cbAlloc) {
        // realloc keeps the old record when it cannot grow.
        void *n = std::realloc(p, need);
        if (!n) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            KIVO_LOG(LOG_ERR, "KVLIBCCheckAndRealloc failed. kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
        p = static_cast<KIVOUSER *>(n);
        cbAlloc = need;
    }
    std::memset(p, 0, cbAlloc);
    char *cur = reinterpret_cast<char *>(p + 1);
    char **fields[] = {&p->szName, &p->szPasswd, &p->szGecos, &p->szHome, &p->szShell, &p->szMail};
    for (int i = 0; i < 6; ++i) {
        const size_t len = strs[i] ? std::strlen(strs[i]) : 0;
        if (len)
            std::memcpy(cur, strs[i], len);
        cur[len] = '\0';
        *fields[i] = cur;
        cur += len + 1;
    }
    p->uid = uid;
    p->gid = gid;
    p->expire = expire;
    p->bNoChangePw = bNoChangePw;
    p->kind = KIVOUserNameKind(szName);
    p->privilege = 0;
    p->cbAlloc = static_cast<int>(cbAlloc);
    *ppUser = p;
    return 0;
}
