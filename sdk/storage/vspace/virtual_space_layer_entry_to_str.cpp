/*
 * Builds the string that KIVOVirtualSpaceLayerEntryParse reads: SPACE first, then the layers in
 * the order of kLayers, then REFERENCE. The order comes from this code and not from the hash, and
 * other names in the hash are left out. The caller releases the result with free.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_vspace.h"

extern "C" char *KIVOVirtualSpaceLayerEntryToStr(PKVLIBSZHASH pHash)
{
    if (!pHash || pHash->nItems == 0)
        return nullptr;
    // On top of cbStr, each item has room for a colon and a comma, and one byte ends the string: 3
    // items add 7.
    const size_t cb = static_cast<size_t>(pHash->cbStr) + 2 * static_cast<size_t>(pHash->nItems) + 1;
    char *out = static_cast<char *>(std::malloc(cb));
    if (!out) {
        STORAGE_LOG(LOG_ERR, "failed to malloc, err=%m");
        return nullptr;
    }
    out[0] = '\0';
    PKVLIBSZLIST keys = KVLIBCSzListAlloc(1024);
    if (!keys) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "failed to alloc list.");
        return out;
    }
    const int n = KVLIBCSzHashEnumKey(pHash, &keys);
    if (n <= 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "failed to enum keys. ret=%d", n);
        KVLIBCSzListFree(keys);
        return out;
    }
    std::string s;
    auto element = [&](const char *name, bool comma) {
        // Absent names leave here, before their value is appended: a std::string must not be given
        // a null pointer.
        if (KVLIBCSzListFind(keys, name) < 0)
            return;
        if (comma)
            s += ',';
        s += name;
        s += ':';
        s += KVLIBCSzHashGetValue(pHash, name);
    };
    // Every element after the SPACE position has its comma, SPACE or not.
    element(SZK_VSPACE_SPACE, false);
    for (const auto &row : kivo::storage::vspace::kLayers)
        element(row.name, true);
    element(SZK_VSPACE_REFERENCE, true);
    KVLIBCSzListFree(keys);
    kivo::storage::CopyCut(out, cb, s);
    return out;
}
