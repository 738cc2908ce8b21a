/*
 * Fetches one share by name, in whatever case, through its upper-cased key and unpacks the stored
 * record into *ppShare.
 */
#include "internal.h"

using namespace kivo::share;

extern "C" int KIVOShareDBGet(PKIVOSHAREDB pShareDb, const char *szName, PKIVOSHARE *ppShare)
{
    if (!pShareDb || !pShareDb->pDb || !szName || !ppShare) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char key[KIVO_SHARE_KEY_SIZE];
    const size_t cbKey = UpperKey(szName, key);
    if (cbKey == 0)
        return -1;
    void *data = nullptr;
    size_t cb = 0;
    if (KVLIBCBdbGet(pShareDb->pDb, key, cbKey, &data, &cb) != 0) {
        KVLIBCBdbFree(data);
        // A lookup that fails for whatever reason is reported as a missing share.
        KVLIBC_ERR_SET(ERR_SHARE_NOT_FOUND);
        return -1;
    }
    // Unpacking reads from data, so the buffer is freed only afterwards.
    const int r = KIVOShareDBUnPack(static_cast<const KIVOSHAREPACK *>(data), static_cast<int>(cb), ppShare);
    KVLIBCBdbFree(data);
    return r;
}
