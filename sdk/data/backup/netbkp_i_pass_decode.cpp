/*
 * Recovers a stored password as a new C string, taking either Base64 over scrambled bytes or the
 * scrambled bytes alone.
 */
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kivo_backup.h"
#include "kvlib_base64.h"
#include "kvlib_crypt.h"

extern "C" char *KIVONetBkpIPassDecode(const char *szStored)
{
    if (!szStored)
        return nullptr;
    const size_t len = std::strlen(szStored);
    // From calloc, so the caller releases the result with free.
    char *out = static_cast<char *>(std::calloc(len + 1, 1));
    if (!out)
        return nullptr;
    try {
        std::vector<char> decoded(len + 1, '\0');
        int cbDecoded = static_cast<int>(len);
        const bool whole =
            KIVOEncodingBase64Decode(szStored, static_cast<unsigned int>(len), decoded.data(), &cbDecoded) == 1;
        int cbOut = static_cast<int>(len + 1);
        // Older files hold the scrambled text itself, without Base64.
        if (whole)
            KIVOBufDecrypt(decoded.data(), cbDecoded, out, &cbOut);
        else
            KIVOBufDecrypt(szStored, static_cast<int>(len), out, &cbOut);
    } catch (const std::bad_alloc &) {
        // The vector may throw, and no exception may cross the C interface; out is a raw pointer,
        // so it is freed by hand.
        std::free(out);
        return nullptr;
    }
    return out;
}
