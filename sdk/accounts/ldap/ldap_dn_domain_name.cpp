/*
 * Joins the dc values of a DN with dots, in their order, and lower-cases the result:
 * "ou=x,dc=Example,dc=com" yields "example.com".
 */
#include <string>
#include <strings.h>

#include "internal.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOLDAPDNDomainName(const char *szDN, char *szDomainName, int cbDomainName)
{
    if (!KIVO_LDAP_CHECK(szDN) || !KIVO_LDAP_CHECK(szDomainName) || !KIVO_LDAP_CHECK(cbDomainName > 0))
        return -1;
    std::string name;
    bool bFound = false, bLong = false;
    int n = 0;
    const int r = kivo::ldap::VisitRDNs(szDN, [&](const char *szAttr, const char *szVal) {
        if (strcasecmp(szAttr, "dc") != 0)
            return false;
        if (bFound)
            name += '.';
        name += szVal;
        bFound = true;
        // The NUL needs a byte as well: "example.com" has 11 characters, so a buffer of 11 is too
        // small and 12 is enough. Answering true ends the walk at once.
        bLong = name.size() >= static_cast<size_t>(cbDomainName);
        return bLong;
    }, &n);
    if (r < 0)
        return -1;
    if (bLong) {
        KVLIBC_ERR_SET(0xBF00);
        return -1;
    }
    if (n == 0 || !bFound) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    return KVLIBCStrCaseLower(name.c_str(), 0, szDomainName, static_cast<size_t>(cbDomainName)) ? 0 : -1;
}
