#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOStrCrypt(const char *sz, void *pOut, int cbOut)
{
    if (!sz || !pOut) {
        syslog(LOG_ERR, "%s %s(%d): wrong parameters", __FILE_NAME__, __func__, __LINE__);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The zero-filled output must keep room for a terminator after the bytes.
    const size_t n = std::strlen(sz);
    if (cbOut < 0 || n >= static_cast<size_t>(cbOut)) {
        syslog(LOG_ERR, "%s %s(%d): iLen is not enough!!", __FILE_NAME__, __func__, __LINE__);
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    int cb = cbOut;
    return kivo::core::crypt::BufCrypt(sz, static_cast<int>(n), pOut, &cb, __func__);
}
