/*
 * Derives the domain name from the configured base DN, whose dc parts are joined straight into the
 * caller's buffer.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"

extern "C" int KIVOLDAPDomainNameGet(char *szDomainName, int cb)
{
    if (!KIVO_LDAP_CHECK(szDomainName) || !KIVO_LDAP_CHECK(cb > 0))
        return -1;
    char szBaseDN[1024];
    // The short circuit matters: szBaseDN is parsed only after the lookup has filled it.
    if (KIVOLDAPBaseDNGet(szBaseDN, sizeof szBaseDN) != 0 || KIVOLDAPDNDomainName(szBaseDN, szDomainName, cb) != 0)
        return -1;
    KIVO_LOG(LOG_DEBUG, "Extract domain name [%s] from  [%s] ", szDomainName, szBaseDN);
    return 0;
}
