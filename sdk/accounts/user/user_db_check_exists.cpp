#include <cstring>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOUserDBCheckExists(PKIVOUSERDB pDb, const char *szKey, int cchKey, char *szName, int cbName)
{
    if (!pDb || !pDb->pPWDName || !szKey || cchKey <= 0 || (szName && cbName <= 0)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    std::string value;
    if (!kivo::user::GetText(pDb->pPWDName, szKey, static_cast<size_t>(cchKey) + 1, value)) {
        KVLIBC_ERR_SET(ERR_USER_NOT_FOUND);
        return 0;
    }
    if (!szName)
        return 1;
    const size_t colon = value.find(':');
    if (colon == std::string::npos) {
        szName[0] = '\0';
        if (value.size() < static_cast<size_t>(cbName))
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return 0;
    }
    if (colon >= static_cast<size_t>(cbName))
        return 0;
    std::memcpy(szName, value.data(), colon);
    szName[colon] = '\0';
    return 1;
}
