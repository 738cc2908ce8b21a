/*
 * Builds an identifier from the host name and a network card's MAC address: host nas with MAC
 * 02:00:5E:0A:0B:0C gives nas_02005E0A0B0C.
 */
#include <cstdio>

#include "internal.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVOBkpCreateHostMac(char *szBuf, int cb)
{
    if (!szBuf || cb <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char host[64] = "";
    if (KIVOLnxGetHostname(host) <= 0) {
        KIVO_BKP_LOG(0, "KIVOLnxGetHostname() failed!! kivoerr=[0x%04X]", KVLIBCErrGet());
        return -1;
    }
    KIVONETINFO card{};
    if (KIVONetGetCard1(0, nullptr, &card) <= 0) {
        KIVO_BKP_LOG(0, "KIVONetGetCard1() failed!! kivoerr=[0x%04X]", KVLIBCErrGet());
        return -1;
    }
    const unsigned char *m = card.MAC;
    // snprintf cuts the text to cb - 1 characters, and a cut result still returns 0.
    std::snprintf(szBuf, static_cast<size_t>(cb), "%s_%02X%02X%02X%02X%02X%02X", host, m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return 0;
}
