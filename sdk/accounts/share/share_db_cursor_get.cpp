/*
 * Takes one step of the cursor and unpacks the record found; a nonzero result covers both the end
 * and a failure, which callers tell apart by the error state.
 */
#include "internal.h"

extern "C" int KIVOShareDBCursorGet(PKIVOSHAREDB pShareDb, PKIVOSHARE *ppShare)
{
    if (!pShareDb || !pShareDb->pDb || !ppShare) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    void *key = nullptr, *data = nullptr;
    size_t cbKey = 0, cb = 0;
    int r = KVLIBCBdbCursorGet(pShareDb->pDb, 1, &key, &cbKey, &data, &cb);
    if (r == 0)
        r = KIVOShareDBUnPack(static_cast<const KIVOSHAREPACK *>(data), static_cast<int>(cb), ppShare);
    KVLIBCBdbFree(key);
    KVLIBCBdbFree(data);
    return r;
}
