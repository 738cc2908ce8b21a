/*
 * Gives the shared domain rebuild its group side: the list file, a test for change and the rebuild
 * to run. The test opens the group cache just long enough to compare its name file with the domain
 * list, and answers -1 if it cannot open it.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

namespace {

int ListChanged()
{
    PKIVOGROUPDB pDb = KIVOGroupDBOpen();
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    const int changed = KVLIBCBdbFileIsChanged(pDb->pGRPName, SZF_DOMAIN_GROUP, 0);
    KIVOGroupDBClose(pDb);
    return changed;
}

}  // namespace

extern "C" int KIVOGroupDBDomainRebuild(int bForce)
{
    static const kivo::accounts::DomainRebuildForm form = {SZF_DOMAIN_GROUP, 1,           "domain group", "group db",
                                                           LOG_ERR,          ListChanged, KIVOGroupDBRebuild};
    return kivo::accounts::DomainRebuild(bForce, form);
}
