/*
 * Removes a share's record from the cache under its upper-cased key, so the case of szName does
 * not matter; smb.conf is not written here.
 */
#include "internal.h"

extern "C" int KIVOShareDBDelete(PKIVOSHAREDB pShareDb, const char *szName)
{
    if (!pShareDb || !pShareDb->pDb || !szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char key[KIVO_SHARE_KEY_SIZE];
    const size_t cbKey = kivo::share::UpperKey(szName, key);
    if (cbKey == 0)
        return -1;
    return KVLIBCBdbDelete(pShareDb->pDb, key, cbKey);
}
