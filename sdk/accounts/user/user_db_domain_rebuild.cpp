#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVOUserDBDomainRebuild(int bForce)
{
    struct stat st;
    if (bForce || KIVOWinIsListFileExpired(SZF_DOMAIN_USER)) {
        if (KIVOWinGetDomainUG(0) != 0) {
            if (stat(SZF_DOMAIN_USER, &st) == 0 && st.st_size > 0) {
                KIVO_LOG(LOG_ERR, "KIVOWinGetDomainUG(domain user) failed, using old data");
                return 0;
            }
            KIVO_LOG(LOG_ERR, "KIVOWinGetDomainUG(domain user) failed.");
            return -1;
        }
    }
    if (stat(SZF_DOMAIN_USER, &st) != 0) {
        KIVO_LOG(LOG_INFO, "%s not ready, skip rebuilding domain user db.", SZF_DOMAIN_USER);
        return 0;
    }
    if (!bForce) {
        PKIVOUSERDB pDb = KIVOUserDBOpen();
        if (!pDb) {
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
        const int changed = KVLIBCBdbFileIsChanged(pDb->pPWDName, SZF_DOMAIN_USER, 0);
        KIVOUserDBClose(pDb);
        if (changed < 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCBdbFileIsChanged [%s] failed", SZF_DOMAIN_USER);
            return -1;
        }
        if (changed == 0)
            return 0;
    }
    if (KIVOUserDBRebuild() != 0) {
        KIVO_LOG(LOG_ERR, "user db rebuild failed, [0x%04X %s:%d]", KVLIBCErrGet(),
                 KVLIBCErrGetFile() ? KVLIBCErrGetFile() : "", KVLIBCErrGetLine());
        return -1;
    }
    KIVO_LOG(LOG_INFO, "domain user rebuild successful");
    return 1;
}
