#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_settings.h"

// Made by the administrator module of this layer; referenced weakly until it
// is built, so that "yes" fails cleanly meanwhile. Drop "weak" when it is.
extern "C" int KIVOGroupAddDomainAdminGroup(void) __attribute__((weak));

extern "C" int KIVOWinDomainJoinedSet(int bJoined)
{
    if (KVLIBCINFOSetKeyValue("domainjoined", bJoined ? "yes" : "no") != 0)
        return -1;
    if (!bJoined)
        return 0;
    if (!KIVOGroupAddDomainAdminGroup) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    return KIVOGroupAddDomainAdminGroup() < 0 ? -1 : 0;
}
