/*
 * Answers 1 only when the logical interface list holds exactly one entry named bond0; a failed
 * listing is logged and answers 0.
 */
#include <cstring>

#include "kivo_cxx/log.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetIsBonding(void)
{
    KIVONETIFINFO list[KIVO_NET_MAX_IF];
    const int n = KVLIBNetGetInterfaceInfo(list, KIVO_NET_MAX_IF, KIVO_NET_LIST_LOGICAL);
    if (n < 0) {
        KIVO_LOG(LOG_ERR, "Failed to get net interface, errno=0x%X", KVLIBCErrGet());
        return 0;
    }
    return n == 1 && std::strcmp(list[0].szName, "bond0") == 0 ? 1 : 0;
}
