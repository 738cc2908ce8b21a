/*
 * Removes the keys that start with '#' or ';' from a hash and returns how many went, or -1 on
 * failure.
 */
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVOWinTrimMarkElements(PKVLIBSZHASH pHash)
{
    if (!pHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> keys(KVLIBCSzListAlloc(512));
    if (!keys || KVLIBCSzHashEnumKey(pHash, keys.addr()) < 0) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    int removed = 0;
    // The keys were gathered beforehand, so nothing is removed while the hash itself is being
    // enumerated.
    for (int i = 0; i < keys.get()->nItem; ++i) {
        const char *szKey = KVLIBCSzListGet(keys.get(), i);
        if (szKey && (szKey[0] == '#' || szKey[0] == ';') && KVLIBCSzHashRemoveKey(pHash, szKey))
            ++removed;
    }
    return removed;
}
