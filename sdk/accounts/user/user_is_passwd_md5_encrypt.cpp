/*
 * Recognises MD5-crypt text by finding "$1$" anywhere in it with more than nine characters after
 * the marker.
 */
#include <cstring>

#include "kivo_user.h"
#include "kvlib_error.h"

extern "C" int KIVOUserIsPasswdMD5Encrypt(const char *szText)
{
    if (!szText) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    const char *p = std::strstr(szText, "$1$");
    return p && std::strlen(p) > 12 ? 1 : 0;
}
