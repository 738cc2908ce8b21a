/*
 * Looks up the LDAP servers of a realm with net and leaves the answer in SZF_KDC_IP. Returns 1 for
 * success and 0 for failure, so callers must not test it like the functions that return 0 or -1.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVOWinISearchLDAP(const char *szRealm)
{
    if (!szRealm) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    if (kivo::domain::RunToFileOrNull({SZF_SMB_NET, "lookup", "ldap", szRealm}, SZF_KDC_IP) == 0) {
        KIVO_LOG_FORM(LOG_INFO, "%s(%d) ", __FILE_NAME__, __LINE__, "net lookup ldap success.");
        return 1;
    }
    KIVO_LOG(LOG_ERR, "lookup ldap fail,name=%s", szRealm);
    return 0;
}
