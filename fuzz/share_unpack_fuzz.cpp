// A stored share record from a damaged cache: unpacked only when every
// offset and string end lies inside it, and then packed back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo_share.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The value as the cache hands it over: a heap block of its own size.
    std::string value(reinterpret_cast<const char*>(data), size);
    PKIVOSHARE p = nullptr;
    if (KIVOShareDBUnPack(reinterpret_cast<const KIVOSHAREPACK*>(value.data()), static_cast<int>(size), &p) != 0) {
        KIVOShareFree(p);
        return 0;
    }
    for (char* s : {p->szName, p->szComment, p->szPath, p->szDenyList, p->szRWList, p->szROList})
        if (std::strlen(s) >= size)
            abort();
    PKIVOSHAREPACK pack = KIVOShareDBPack(p);
    PKIVOSHARE again = nullptr;
    const uint32_t cb = static_cast<uint32_t>(pack->bytes[44]) << 24 | pack->bytes[45] << 16 | pack->bytes[46] << 8 |
                        pack->bytes[47];
    if (KIVOShareDBUnPack(pack, static_cast<int>(cb), &again) != 0)
        abort();
    const char* a[] = {p->szName, p->szComment, p->szPath, p->szDenyList, p->szRWList, p->szROList};
    const char* b[] = {again->szName, again->szComment, again->szPath, again->szDenyList, again->szRWList,
                       again->szROList};
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(a[i], b[i]) != 0)
            abort();
    if (p->fType != again->fType || p->statusFlags != again->statusFlags || p->lenEncKey != again->lenEncKey)
        abort();
    std::free(pack);
    KIVOShareFree(again);
    KIVOShareFree(p);
    return 0;
}
