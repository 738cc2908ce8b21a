/*
 * Looks up an interface's configured address in the file that fits its mode: the DHCP client's
 * file or the interface file. The result is 1 with the address, 0 with empty text for an interface
 * outside the logical view, or -1.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOLnxGetIP(const char *szIfName, char *szBuf, int cbBuf)
{
    if (!szIfName || !*szIfName || !szBuf || cbBuf <= 0 || !kivo::net::IsSafeIfName(szIfName)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVONetIsDevTypeMatch(szIfName, KIVO_NET_LIST_LOGICAL) == 0) {
        szBuf[0] = '\0';
        return 0;
    }
    const std::string file = BlKIVOLnxIsDHCP(szIfName) == 1 ? kivo::net::DhcpInfoPath(szIfName)
                                                             : kivo::net::IfcfgPath(szIfName);
    if (KVLIBCFileGetKeyValue(file.c_str(), "IPADDR", szBuf, cbBuf, 0) > 0)
        return 1;
    // Clears whatever the failed lookup may have left.
    szBuf[0] = '\0';
    KIVO_LOG(LOG_ERR, "Failed to KVLIBCFileGetKeyValue(IPADDR) kivoerr=[0x%04X]", KVLIBCErrGet());
    return -1;
}
