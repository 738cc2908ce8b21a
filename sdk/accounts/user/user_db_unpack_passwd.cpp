#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace {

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
    PKVLIBSZLIST pList = KVLIBCSzListAlloc(512);
    if (!pList)
        return -1;
    int ret = -1;
    int uid = 0, gid = 0;
    if (KVLIBCStrSep(szValue, ":", &pList) != 7 || pList->nItem != 7) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
    } else if (!*KVLIBCSzListGet(pList, 0)) {
        KVLIBC_ERR_SET(ERR_USER_INVALID_NAME);
    } else if (!ParseId(KVLIBCSzListGet(pList, 2), &uid) || !ParseId(KVLIBCSzListGet(pList, 3), &gid)) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
    } else {
        const size_t cbStr = std::strlen(szValue) + 1;
        const size_t need = sizeof(KIVOPASSWDREC) + cbStr;
        if (KVLIBCCheckAndRealloc(reinterpret_cast<void **>(ppRec), pcb, need) == 0) {
            PKIVOPASSWDREC p = *ppRec;
            char *cur = reinterpret_cast<char *>(p + 1);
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
            ret = 0;
        }
    }
    KVLIBCSzListFree(pList);
    return ret;
}
