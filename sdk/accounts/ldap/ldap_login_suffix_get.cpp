/*
 * Prefers the login_suffix setting and falls back on the domain name of the base DN only when that
 * key is absent, not when reading fails.
 */
#include "internal.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"

extern "C" int KIVOLDAPLoginSuffixGet(char *szLoginSuffix, int cb)
{
    if (!KIVO_LDAP_CHECK(szLoginSuffix) || !KIVO_LDAP_CHECK(cb > 0))
        return -1;
    const int r = KIVOLDAPInfoGetFromConf(SZF_NSLCD_CONF, "login_suffix", szLoginSuffix, cb);
    if (r < 0)
        return -1;
    if (r == 1)
        return 0;
    return KIVOLDAPDomainNameGet(szLoginSuffix, cb) == 0 ? 0 : -1;
}
