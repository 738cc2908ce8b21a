/*
 * Records the joined state first, then adds the domain admin group; if that fails, "yes" stays
 * recorded.
 */
#include "kivo_domain.h"
#include "kivo_group.h"
#include "kvlib_settings.h"

extern "C" int KIVOWinDomainJoinedSet(int bJoined)
{
    if (KVLIBCINFOSetKeyValue("domainjoined", bJoined ? "yes" : "no") != 0)
        return -1;
    if (!bJoined)
        return 0;
    return KIVOGroupAddDomainAdminGroup() < 0 ? -1 : 0;
}
