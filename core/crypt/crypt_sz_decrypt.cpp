#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_base64.h"
#include "kvlib_error.h"

extern "C" char *KVLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain)
{
    if (!szEncrypted) {
        syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", __FILE_NAME__, __LINE__,
               "((void *)0) != szEncrypted", 0);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    if (!szPlain) {
        syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", __FILE_NAME__, __LINE__, "NULL != szPlain", 0);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    const size_t n = std::strlen(szEncrypted);
    if (cbPlain < 0 || n > INT32_MAX - 1 ||
        static_cast<uint64_t>(cbPlain) < 3 * ((static_cast<uint64_t>(n) + 3) / 4) + 1) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    kivo::CPtr<char> work(static_cast<char *>(std::malloc(n + 1)));
    if (!work) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    kivo::ScopeExit wipe([&] { explicit_bzero(work.get(), n + 1); });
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
