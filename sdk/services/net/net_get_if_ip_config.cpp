/*
 * Fills in the mode, address and netmask of an interface from its configuration. The DHCP test
 * decides which file is read: the DHCP client's or the interface file. That test takes the host
 * lock itself, so it has to finish before the shared lock is taken here for the reads.
 */
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVONetGetIfIpConfig(const char *szIfname, PKIVONETINFO pNetInfo)
{
    if (!szIfname) {
        KVLIBCErrInvalidArgument("((void *)0) != szIfname", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!pNetInfo) {
        KVLIBCErrInvalidArgument("NULL != pNetInfo", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!kivo::net::IsSafeIfName(szIfname)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Asked before the shared lock is taken: it may write the file.
    const bool dhcp = BlKIVOLnxIsDHCP(szIfname) == 1;
    kivo::NamedLock lock(kivo::net::kHostShared, kivo::net::kLockTimeoutSec);
    if (!lock)
        return -1;
    std::string file;
    if (dhcp) {
        // mode is 0 for DHCP and 1 for settings from the interface file. The shared lock stays
        // held through the waits below, up to three seconds.
        pNetInfo->mode = 0;
        file = kivo::net::DhcpInfoPath(szIfname);
        // The DHCP client writes its file once it has a lease.
        for (int tries = 0; tries < 3 && !KVLIBCFileExist(file.c_str()); ++tries)
            sleep(1);
    } else {
        pNetInfo->mode = 1;
        file = kivo::net::IfcfgPath(szIfname);
    }
    const int a = KVLIBCFileGetKeyValue(file.c_str(), "IPADDR", pNetInfo->szAddr,
                                        sizeof pNetInfo->szAddr, 0);
    const int m = KVLIBCFileGetKeyValue(file.c_str(), "NETMASK", pNetInfo->szNetmask,
                                        sizeof pNetInfo->szNetmask, 0);
    // Both keys must be there; after a -1 pNetInfo may be partly filled.
    return a > 0 && m > 0 ? 0 : -1;
}
