/*
 * Rewrites one port's file as a bond's slave or a plain port; szBond is checked only when
 * enslaving.
 */
#include "internal.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetLinkAggrConfSetSlave(const char *szPort, int bEnslave, const char *szBond)
{
    if (!kivo::net::IsSafeIfName(szPort) || (bEnslave && !kivo::net::IsSafeIfName(szBond))) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    bool saved = false;
    return kivo::net::WriteSlaveFile(szPort, bEnslave != 0, szBond, true, &saved);
}
