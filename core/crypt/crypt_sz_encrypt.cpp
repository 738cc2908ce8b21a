#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_base64.h"
#include "kvlib_error.h"

extern "C" char *KVLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted)
{
    if (!szPlain) {
        syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", __FILE_NAME__, __LINE__, "((void *)0) != szPlain", 0);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    if (!szEncrypted) {
        syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", __FILE_NAME__, __LINE__, "NULL != szEncrypted", 0);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    const size_t n = std::strlen(szPlain);
    if (cbEncrypted < 0 || n > INT32_MAX - 1 ||
        static_cast<uint64_t>(cbEncrypted) < 4 * ((static_cast<uint64_t>(n) + 2) / 3) + 1) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    kivo::CPtr<char> work(static_cast<char *>(std::malloc(n + 1)));
    if (!work) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    kivo::ScopeExit wipe([&] { explicit_bzero(work.get(), n + 1); });
    int cb = static_cast<int>(n + 1);
    if (KIVOBufEncrypt(szPlain, static_cast<int>(n), work.get(), &cb) != 0)
        return nullptr;
    if (!KIVOEncodingBase64Encode(work.get(), static_cast<unsigned>(n), szEncrypted,
                                  static_cast<uint64_t>(cbEncrypted), 0))
        return nullptr;
    return szEncrypted;
}
