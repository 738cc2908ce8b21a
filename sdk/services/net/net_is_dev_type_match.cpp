/*
 * Tells whether an interface is of a given type by listing the interfaces for that type and
 * looking for the exact name.
 */
#include <cstring>

#include "kivo_cxx/log.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetIsDevTypeMatch(const char *szIfName, int type)
{
    if (!szIfName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    KIVONETIFINFO list[KIVO_NET_MAX_IF];
    const int n = KVLIBNetGetInterfaceInfo(list, KIVO_NET_MAX_IF, type);
    // An empty list is logged like a failure and does not set ERR_NET_NO_SUCH_INTERFACE here.
    if (n <= 0) {
        KIVO_LOG(LOG_ERR, "Failed to KVLIBNetGetInterfaceInfo(0x%X)=[%d], kivoerr=[0x%04X]", type, n,
                 KVLIBCErrGet());
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(list[i].szName, szIfName) == 0)
            return 1;
    }
    KVLIBC_ERR_SET(ERR_NET_NO_SUCH_INTERFACE);
    return 0;
}
