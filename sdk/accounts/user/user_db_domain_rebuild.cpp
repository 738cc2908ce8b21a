/*
 * Rebuilds the user cache for a changed domain user list, or when forced, through the shared
 * domain rebuild. This code supplies the change test and the rebuild function.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

namespace {

int ListChanged()
{
    PKIVOUSERDB pDb = KIVOUserDBOpen();
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    const int changed = KVLIBCBdbFileIsChanged(pDb->pPWDName, SZF_DOMAIN_USER, 0);
    // Closed before returning, so the test leaves no handle open behind it.
    KIVOUserDBClose(pDb);
    return changed;
}

}  // namespace

extern "C" int KIVOUserDBDomainRebuild(int bForce)
{
    static const kivo::accounts::DomainRebuildForm form = {SZF_DOMAIN_USER, 0,           "domain user", "user db",
                                                           LOG_INFO,        ListChanged, KIVOUserDBRebuild};
    return kivo::accounts::DomainRebuild(bForce, form);
}
