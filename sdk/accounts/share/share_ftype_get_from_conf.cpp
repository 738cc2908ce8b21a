/*
 * Maps the two configuration words to a guest access type, comparing them case-sensitively with
 * "yes" and "no".
 */
#include <cstring>

#include "internal.h"

extern "C" int ShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable)
{
    if (!szGuestOk || !szWriteable) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const bool guest = std::strcmp(szGuestOk, "yes") == 0, noGuest = std::strcmp(szGuestOk, "no") == 0;
    const bool write = std::strcmp(szWriteable, "yes") == 0, noWrite = std::strcmp(szWriteable, "no") == 0;
    if (guest && write)
        return KIVO_SHARE_GUEST_RW;
    if (guest && noWrite)
        return KIVO_SHARE_GUEST_READ;
    if (noGuest && noWrite)
        return KIVO_SHARE_GUEST_NONE;
    // Guest "no" with writeable "yes" has no type and ends here, as does a word such as "Yes".
    KVLIBC_ERR_SET(ERR_CONVERSION);
    return -1;
}
