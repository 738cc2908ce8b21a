/*
 * Builds a user record as one block, the struct followed by its six strings, so that no string
 * needs an allocation of its own. A null string is stored as an empty one, but the name must be
 * given.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/account_record.h"
#include "kvlib_error.h"

using kivo::accounts::InsideRecord;

extern "C" int KIVOUserAlloc(PKIVOUSER *ppUser, const char *szName, const char *szPasswd, int uid, int gid,
                             const char *szGecos, const char *szHome, const char *szShell, int expire,
                             int bNoChangePw, const char *szMail)
{
    const char *strs[] = {szName, szPasswd, szGecos, szHome, szShell, szMail};
    if (!ppUser || !szName || !*szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Strings lying inside the caller's present record are refused before that record is handed to
    // ClearedRecord.
    for (const char *s : strs) {
        if (InsideRecord(s, *ppUser)) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
    }
    size_t need = sizeof(KIVOUSER);
    // Each string takes its length plus a NUL: "bob" and "/home/bob" with four nulls need 4 + 10 +
    // 4 = 18 bytes.
    for (const char *s : strs)
        need += (s ? std::strlen(s) : 0) + 1;
    KIVOUSER *p = kivo::accounts::ClearedRecord(*ppUser, need);
    if (!p)
        return -1;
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
    *ppUser = p;
    return 0;
}
