/*
 * Adds a port to a bond record in memory and keeps the names sorted; no configuration file is
 * touched.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetLinkAggrOptSlaveAdd(PKIVOLINKAGGRINFO pInfo, const char *szPort)
{
    // A full record passes this test, so that a duplicate or a surplus port gets its own error
    // code below.
    if (!pInfo || !kivo::net::IsSafeIfName(szPort) || pInfo->slaveCount < 0 ||
        pInfo->slaveCount > KIVO_NET_BOND_MAX_SLAVES) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (int i = 0; i < pInfo->slaveCount; ++i) {
        if (std::strcmp(pInfo->slaves[i], szPort) == 0) {
            KVLIBC_ERR_SET(ERR_NET_SLAVE_EXISTS);
            return -1;
        }
    }
    if (pInfo->slaveCount == KIVO_NET_BOND_MAX_SLAVES) {
        KVLIBC_ERR_SET(ERR_NET_TOO_MANY_SLAVES);
        return -1;
    }
    std::memset(pInfo->slaves[pInfo->slaveCount], 0, sizeof pInfo->slaves[0]);
    std::strcpy(pInfo->slaves[pInfo->slaveCount], szPort);
    ++pInfo->slaveCount;
    // The rows are sorted as text: adding eth1 to eth0 and eth2 gives eth0, eth1, eth2, but eth10
    // would come before eth2.
    std::qsort(pInfo->slaves, static_cast<size_t>(pInfo->slaveCount), sizeof pInfo->slaves[0],
               [](const void *a, const void *b) {
                   return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
               });
    return 0;
}
