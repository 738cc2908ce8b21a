/*
 * Splits a colon-separated passwd line into seven fields and packs struct and strings into a
 * single block that the caller keeps and can pass in again. UnpackFields does the splitting and
 * calls the lambda with the field list. The lambda parses both ids before it touches the caller's
 * block, so a bad number leaves the old record as it was.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace {

// Accepts INT_MIN to UINT_MAX, so ids above INT_MAX wrap into the int: 4294967294 is stored as -2.
bool ParseId(const char *sz, int *pOut)
{
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(sz, &end, 10);
    if (errno != 0 || end == sz || *end != '\0' || v < INT_MIN || v > static_cast<long long>(UINT_MAX))
        return false;
    *pOut = static_cast<int>(static_cast<unsigned>(v));
    return true;
}

}  // namespace

extern "C" int KIVOUserDBUnpackPasswd(const char *szValue, PKIVOPASSWDREC *ppRec, size_t *pcb)
{
    if (!szValue || !ppRec || !pcb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct Out {
        const char *szValue;
        PKIVOPASSWDREC *ppRec;
        size_t *pcb;
    } out{szValue, ppRec, pcb};
    return kivo::user::UnpackFields(szValue, 7, [](void *ctx, PKVLIBSZLIST pList) {
        const Out &o = *static_cast<Out *>(ctx);
        int uid = 0, gid = 0;
        if (!ParseId(KVLIBCSzListGet(pList, 2), &uid) || !ParseId(KVLIBCSzListGet(pList, 3), &gid)) {
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
            return -1;
        }
        const size_t cbStr = std::strlen(o.szValue) + 1;
        // The line's length plus one bounds the string area: each colon's byte pays for a
        // terminator, and the uid and gid text is counted though not copied.
        const size_t need = sizeof(KIVOPASSWDREC) + cbStr;
        if (KVLIBCCheckAndRealloc(reinterpret_cast<void **>(o.ppRec), o.pcb, need) != 0)
            return -1;
        PKIVOPASSWDREC p = *o.ppRec;
        char *cur = reinterpret_cast<char *>(p + 1);
        // The null slots are fields 2 and 3, which are stored as numbers.
        char **fields[] = {&p->szName, &p->szPasswd, nullptr, nullptr, &p->szGecos, &p->szHome, &p->szShell};
        for (int i = 0; i < 7; ++i) {
            if (!fields[i])
                continue;
            const char *f = KVLIBCSzListGet(pList, i);
            const size_t len = std::strlen(f);
            std::memcpy(cur, f, len + 1);
            *fields[i] = cur;
            cur += len + 1;
        }
        p->uid = uid;
        p->gid = gid;
        return 0;
    }, &out);
}
