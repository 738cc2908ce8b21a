/*
 * Tests for a key exactly as given, without upper-casing it, and answers 1 or 0 rather than 0 or
 * -1.
 */
#include <cstring>

#include "internal.h"

extern "C" int KIVOShareDBCheckExists(PKIVOSHAREDB pShareDb, const char *szKey, int cbKey)
{
    // cbKey leaves out the NUL, so it must stay below the buffer size to leave room for one.
    if (!pShareDb || !pShareDb->pDb || !szKey || cbKey < 0 || cbKey >= KIVO_SHARE_KEY_SIZE) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    // The key as stored: the text and its NUL.
    char key[KIVO_SHARE_KEY_SIZE];
    std::memcpy(key, szKey, static_cast<size_t>(cbKey));
    key[cbKey] = '\0';
    void *data = nullptr;
    size_t cb = 0;
    const int r = KVLIBCBdbGet(pShareDb->pDb, key, static_cast<size_t>(cbKey) + 1, &data, &cb);
    KVLIBCBdbFree(data);
    if (r != 0) {
        KVLIBC_ERR_SET(ERR_SHARE_NOT_FOUND);
        return 0;
    }
    return 1;
}
