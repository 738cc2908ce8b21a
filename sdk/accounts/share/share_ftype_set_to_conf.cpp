/*
 * Turns a guest access type into the two configuration words, the reverse of
 * ShareFTypeGetFromConf. Both buffers need four bytes, for "yes" and its NUL.
 */
#include <cstring>

#include "internal.h"

extern "C" int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk, int cbWriteable)
{
    if (!szGuestOk || !szWriteable || cbGuestOk < 4 || cbWriteable < 4 || fType <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *guest, *write;
    // The bits are tested in this order, so when several are set, no access wins over read-write,
    // and read-write over read-only.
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
    // Both words fit the four bytes checked above, with their NUL.
    std::memcpy(szGuestOk, guest, std::strlen(guest) + 1);
    std::memcpy(szWriteable, write, std::strlen(write) + 1);
    return 0;
}
