/*
 * Gives the first dc value of a DN in lower case: "ou=x,DC=Example,dc=com" yields "example".
 */
#include <string>
#include <strings.h>

#include "internal.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOLDAPDNDomainComponent(const char *szDN, char *szDomainComponent, int cb)
{
    if (!KIVO_LDAP_CHECK(szDN) || !KIVO_LDAP_CHECK(szDomainComponent) || !KIVO_LDAP_CHECK(cb > 0))
        return -1;
    std::string value;
    const int r = kivo::ldap::VisitRDNs(szDN, [&](const char *szAttr, const char *szVal) {
        if (strcasecmp(szAttr, "dc") != 0)
            return false;
        value = szVal;
        return true;
    });
    if (r < 0)
        return -1;
    // The walk ended without a dc. Unlike r < 0, no error has been set yet, so it is set here.
    if (r == 0) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    return KVLIBCStrCaseLower(value.c_str(), 0, szDomainComponent, static_cast<size_t>(cb)) ? 0 : -1;
}
