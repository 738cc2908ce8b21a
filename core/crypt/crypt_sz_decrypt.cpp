#include <cstdint>
#include <cstring>

#include "internal.h"
#include "kvlib_base64.h"
#include "kvlib_error.h"

extern "C" char *KVLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain)
{
    using namespace kivo::core::crypt;
    if (!KVLIBC_CHECK_ARG(szEncrypted, "((void *)0) != szEncrypted") ||
        !KVLIBC_CHECK_ARG(szPlain, "NULL != szPlain"))
        return nullptr;
    const size_t n = std::strlen(szEncrypted);
    if (cbPlain < 0 || n > INT32_MAX - 1 ||
        static_cast<uint64_t>(cbPlain) < 3 * ((static_cast<uint64_t>(n) + 3) / 4) + 1) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    WipedBuffer work(n + 1);
    if (!work)
        return nullptr;
    int cbDecoded = static_cast<int>(n + 1);
    if (KIVOEncodingBase64Decode(szEncrypted, static_cast<unsigned>(n), work.get(), &cbDecoded) != 1) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return nullptr;
    }
    int cb = cbPlain;  // cleared whole, so the plain text stays terminated
    if (KIVOBufDecrypt(work.get(), cbDecoded, szPlain, &cb) != 0)
        return nullptr;
    return szPlain;
}
