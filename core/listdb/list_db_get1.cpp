/*
 * Looks up a list by its upper-cased name and returns a heap copy, or NULL on failure.
 */
#include <string>

#include "internal.h"
#include "kvlib_error.h"

extern "C" PKVLIBSZLIST KVLIBCListDBGet1(PKVLIBBDB pDb, const char *szName, int bHashKey)
{
    if (!pDb || !szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    std::string key;
    if (!kivo::core::listdb::MakeKey(szName, bHashKey != 0, key))
        return nullptr;
    void *p = nullptr;
    size_t cb = 0;
    PKVLIBSZLIST pList = nullptr;
    if (KVLIBCBdbGet(pDb, key.data(), key.size(), &p, &cb) == 0) {
        // Unpack takes an int length, so a larger size is refused before the cast could change it.
        if (cb > INT32_MAX)
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        else
            pList = KVLIBCListDBUnpack(p, static_cast<int>(cb));
    }
    KVLIBCBdbFree(p);
    return pList;
}
