#include <cstdint>
#include <cstring>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

namespace {

// "#CURRENT_GID", or the gid of the last id key; false with the error state set.
bool Current(PKVLIBBDB pGid, long long* pCurrent)
{
    void* p = nullptr;
    size_t cb = 0;
    const bool found = KVLIBCBdbGet(pGid, SZK_GROUPDB_CURRENT_GID, sizeof SZK_GROUPDB_CURRENT_GID - 1, &p, &cb) == 0 &&
                       cb == sizeof(int32_t);
    if (found) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        *pCurrent = v;
    }
    KVLIBCBdbFree(p);
    return found || kivo::accounts::LastId(pGid, pCurrent);
}

}  // namespace

extern "C" int KIVOGroupGetFreeGid(PKIVOGROUPDB pDb, int* pGid)
{
    using namespace kivo::group;
    if (!pDb || !pDb->pGRPGID || !pGid) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    long long current = 0;
    if (!Current(pDb->pGRPGID, &current))
        return -1;
    long long start = current + 1;
    if (start < KIVO_GROUP_GID_FIRST + 1 || start > KIVO_GROUP_GID_MAX)
        start = KIVO_GROUP_GID_FIRST;
    long long gid = start;
    do {
        const std::string key = IdKey(static_cast<unsigned>(gid));
        void* p = nullptr;
        size_t cb = 0;
        const int r = KVLIBCBdbGet(pDb->pGRPGID, key.data(), key.size(), &p, &cb);
        KVLIBCBdbFree(p);
        if (r != 0) {
            if (KVLIBCErrGet() != ERR_NOT_FOUND)
                return -1;
            *pGid = static_cast<int>(gid);
            return 0;
        }
        gid = gid == KIVO_GROUP_GID_MAX ? KIVO_GROUP_GID_FIRST : gid + 1;
    } while (gid != start);
    KVLIBC_ERR_SET(ERR_GROUP_NO_FREE_GID);
    return -1;
}
