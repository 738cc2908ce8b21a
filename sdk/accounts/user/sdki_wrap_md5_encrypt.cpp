#include <crypt.h>
#include <cstdio>
#include <cstring>
#include <sys/random.h>

#include "kivo_cxx/crypt_hash.h"
#include "kivo_user.h"
#include "kvlib_error.h"

extern "C" char *SzSDKIWrapMD5Encrypt(const char *szPlain, const char *szSetting)
{
    if (!szPlain || !szSetting) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    char setting[32];
    if (*szSetting && KIVOUserIsPasswdMD5Encrypt(szSetting)) {
        std::snprintf(setting, sizeof setting, "%s", szSetting);
    } else if (*szSetting) {
        std::snprintf(setting, sizeof setting, "$1$%s", szSetting);
    } else {
        // A salt of the clock would give every account made in one second
        // the same salt; the random one keeps the same two-character form.
        unsigned char r[2];
        if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return nullptr;
        }
        std::snprintf(setting, sizeof setting, "$1$%c%c", USERISaltChar(r[0]), USERISaltChar(r[1]));
    }
    char *hash = kivo::Crypt(szPlain, setting);
    // The crypt routine answers a text beginning with '*' for a setting it refuses.
    if (!hash || hash[0] == '*') {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return nullptr;
    }
    return hash;
}
