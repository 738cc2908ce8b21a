/*
 * Validates the fields of a share and copies them into a single zeroed block, the struct in front
 * and its strings packed behind it from the end downwards. The string pointers lead into that same
 * block, so none of them may be freed or replaced as a separate allocation.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"

using namespace kivo::share;

extern "C" PKIVOSHARE KIVOShareAlloc(const KIVOSHARE *pFields)
{
    if (!pFields || !pFields->szName || !pFields->szPath || pFields->fType < 0 || pFields->browseable < 0 ||
        pFields->ftpFlags < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    if (!BlKVLIBIsShareName(pFields->szName)) {
        KVLIBC_ERR_SET(ERR_SHARE_NAME);
        return nullptr;
    }
    if (pFields->szPath[0] != '/') {
        KVLIBC_ERR_SET(ERR_NOT_SHARE_PATH);
        return nullptr;
    }
    size_t cbStrings = 0;
    for (int i = 0; i < kStrings; ++i) {
        const char *s = Strings(pFields)[i];
        if (s && HasControl(s)) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return nullptr;
        }
        // Null and empty strings take no room of their own.
        if (s && *s)
            cbStrings += std::strlen(s) + 1;
    }
    const size_t cb = sizeof(KIVOSHARE) + cbStrings;
    auto *p = static_cast<PKIVOSHARE>(std::calloc(1, cb));
    if (!p) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    char *const base = reinterpret_cast<char *>(p);
    // The block's last byte is the NUL that ends the name, which is stored first and is never
    // empty. All empty strings share it.
    char *const last = base + cb - 1;
    char *top = base + cb;
    // Indexing from szName relies on the six string pointers lying side by side in the struct, in
    // stored order.
    char **out = &p->szName;
    for (int i = 0; i < kStrings; ++i) {
        const char *s = Strings(pFields)[i];
        if (!s || !*s) {
            out[i] = last;
            continue;
        }
        const size_t n = std::strlen(s) + 1;
        // Name "web" takes the last 4 bytes and path "/volume1/web" the 13 before them; with the
        // other strings empty, `top` ends exactly behind the struct.
        top -= n;
        std::memcpy(top, s, n);
        out[i] = top;
    }
    p->fType = pFields->fType;
    p->browseable = pFields->browseable;
    p->ftpFlags = pFields->ftpFlags;
    p->statusFlags = pFields->statusFlags;
    p->lenEncKey = pFields->lenEncKey;
    p->cbAlloc = static_cast<int>(cb);
    p->cbData = static_cast<int>(cb);
    return p;
}
