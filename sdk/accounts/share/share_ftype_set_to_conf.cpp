#include <cstdio>

#include "internal.h"

extern "C" int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk, int cbWriteable)
{
    if (!szGuestOk || !szWriteable || cbGuestOk < 4 || cbWriteable < 4 || fType <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *guest, *write;
    if (fType & KIVO_SHARE_GUEST_NONE) {
        guest = "no";
        write = "no";
    } else if (fType & KIVO_SHARE_GUEST_RW) {
        guest = "yes";
        write = "yes";
    } else if (fType & KIVO_SHARE_GUEST_READ) {
        guest = "yes";
        write = "no";
    } else {
        KVLIBC_ERR_SET(ERR_SHARE_FTYPE);
        return -1;
    }
    std::snprintf(szGuestOk, static_cast<size_t>(cbGuestOk), "%s", guest);
    std::snprintf(szWriteable, static_cast<size_t>(cbWriteable), "%s", write);
    return 0;
}
