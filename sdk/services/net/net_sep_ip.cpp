/*
 * Splits a dotted address into four ints and returns 4 only if the whole string fits; ranges are
 * left to the caller. Base 0 lets a part be hexadecimal or octal, so 0x10 is 16 and 010 is 8.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetSepIP(const char *szIP, int values[4])
{
    if (!szIP || !values) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    const char *p = szIP;
    for (int i = 0; i < 4; ++i) {
        char *end = nullptr;
        // strtol sets errno only on overflow, so an old ERANGE must be cleared first.
        errno = 0;
        const long v = std::strtol(p, &end, 0);
        // A part without digits is no number ("1..2.3"); a value beyond int stays
        // out of range instead of wrapping into it.
        if (end == p) {
            KVLIBC_ERR_SET(ERR_NET_BAD_ADDRESS);
            return i;
        }
        values[i] = v > INT_MAX || errno == ERANGE ? (v < 0 ? INT_MIN : INT_MAX)
                    : v < INT_MIN                  ? INT_MIN
                                                   : static_cast<int>(v);
        if (i < 3) {
            // For "1.2.3" the third part has no dot after it, so the result is 2.
            if (*end != '.') {
                KVLIBC_ERR_SET(ERR_NET_BAD_ADDRESS);
                return i;
            }
            p = end + 1;
        } else if (*end != '\0') {
            KVLIBC_ERR_SET(ERR_NET_BAD_ADDRESS);
            return 3;
        }
    }
    return 4;
}
