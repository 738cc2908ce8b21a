#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetIsIPAddr(const char *szIP)
{
    int v[4] = {};
    if (KIVONetSepIP(szIP, v) != 4)
        return 0;
    // A host address: no multicast or reserved class, no loopback, no "this network".
    if (v[0] < 1 || v[0] > 223 || v[0] == 127) {
        KVLIBC_ERR_SET(ERR_NET_BAD_ADDRESS);
        return 0;
    }
    for (int i = 1; i < 4; ++i) {
        if (static_cast<unsigned>(v[i]) > 255) {
            KVLIBC_ERR_SET(ERR_NET_BAD_ADDRESS);
            return 0;
        }
    }
    return 1;
}
