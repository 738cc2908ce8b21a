#include <cstdint>
#include <cstring>

#include "internal.h"
#include "kvlib_base64.h"
#include "kvlib_error.h"

extern "C" char *KVLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted)
{
    using namespace kivo::core::crypt;
    if (!KVLIBC_CHECK_ARG(szPlain, "((void *)0) != szPlain") ||
        !KVLIBC_CHECK_ARG(szEncrypted, "NULL != szEncrypted"))
        return nullptr;
    const size_t n = std::strlen(szPlain);
    if (cbEncrypted < 0 || n > INT32_MAX - 1 ||
        static_cast<uint64_t>(cbEncrypted) < 4 * ((static_cast<uint64_t>(n) + 2) / 3) + 1) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    WipedBuffer work(n + 1);
    if (!work)
        return nullptr;
    int cb = static_cast<int>(n + 1);
    if (KIVOBufEncrypt(szPlain, static_cast<int>(n), work.get(), &cb) != 0)
        return nullptr;
    if (!KIVOEncodingBase64Encode(work.get(), static_cast<unsigned>(n), szEncrypted,
                                  static_cast<uint64_t>(cbEncrypted), 0))
        return nullptr;
    return szEncrypted;
}
