/*
 * Writes a list as one flat record under its upper-cased name.
 */
#include <cstdlib>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCListDBSet1(PKVLIBBDB pDb, const char *szName, PKVLIBSZLIST pList, int bHashKey)
{
    if (!pDb || !szName || !pList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string key;
    if (!kivo::core::listdb::MakeKey(szName, bHashKey != 0, key))
        return -1;
    // The whole block goes in, free gap included, because RecordValid accepts a record only when
    // its length equals cbAlloc.
    void *rec = KVLIBCListDBPack(pList, pList->cbAlloc);
    if (!rec)
        return -1;
    const int r = KVLIBCBdbSet(pDb, key.data(), key.size(), rec, static_cast<size_t>(pList->cbAlloc));
    std::free(rec);
    return r == 0 ? 0 : -1;
}
