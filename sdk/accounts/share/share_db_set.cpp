/*
 * Stores one share record in an open cache under a key made from its name, and removes the record
 * of the old name when one is given. Without an old name, a key already present is refused.
 */
#include <cstdlib>

#include "internal.h"

using namespace kivo::share;

extern "C" int KIVOShareDBSet(PKIVOSHAREDB pShareDb, const char *szOldName, const KIVOSHARE *pShare)
{
    if (!pShareDb || !pShareDb->pDb || !pShare) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A share under a reserved section's name would be written as that
    // section and take the place of its real lines.
    if (KIVOShareSectionTypeGet(pShare->szName) != 0) {
        KVLIBC_ERR_SET(pShare->szName ? ERR_SHARE_NAME : ERR_BAD_PARAMETERS);
        return -1;
    }
    char key[KIVO_SHARE_KEY_SIZE];
    const size_t cbKey = UpperKey(pShare->szName, key);
    if (cbKey == 0)
        return -1;
    if (!szOldName && KIVOShareDBCheckExists(pShareDb, key, static_cast<int>(cbKey - 1)) == 1) {
        KVLIBC_ERR_SET(ERR_SHARE_EXISTS);
        return -1;
    }
    Share compact(KIVOShareAlloc(pShare));
    if (!compact)
        return -1;
    kivo::CPtr<KIVOSHAREPACK> pack(KIVOShareDBPack(compact.get()));
    if (!pack)
        return -1;
    // The old record goes only after packing has succeeded, so a failed allocation leaves it in
    // place.
    if (szOldName)
        KIVOShareDBDelete(pShareDb, szOldName);
    // The value's length comes from the pack's own size word, which KIVOShareDBUnPack compares
    // with the stored byte count.
    return KVLIBCBdbSet(pShareDb->pDb, key, cbKey, pack.get(), GetWord(pack.get()->bytes + kPackSize));
}
