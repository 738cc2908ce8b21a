/*
 * Adds domain and LDAP users to the name database through the shared ListBuild, each source
 * described by a constant ListForm. Each builder first checks that its source is in use.
 */
#include "internal.h"
#include "kivo_domain.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

int UserDBDomainBuild(PKVLIBBDB pName)
{
    char szName[1024];
    int bDomain = 0, bRunSamba = 0;
    // A failed query is treated like a machine outside a domain: there is nothing to add, and the
    // caller's build goes on.
    if (WINIQuery1(szName, sizeof szName, &bDomain, &bRunSamba) != 0 || !bDomain || !bRunSamba)
        return 0;
    static const kivo::accounts::ListForm form = {SZF_DOMAIN_USER,         true, ":x:-1:-1:::", 984,
                                                  "domain user build nothing", "errno=No such file or directory"};
    return kivo::accounts::ListBuild(pName, form);
}

int UserDBLDAPBuild(PKVLIBBDB pName)
{
    // Any result but 1, errors included, skips LDAP without failing.
    if (KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, "ldapbinded", "yes", 0) != 1)
        return 0;
    static const kivo::accounts::ListForm form = {SZF_LDAP_USER, false, ":x:-1:-1:::", 984, "LDAP user build nothing",
                                                  "No such file or directory"};
    return kivo::accounts::ListBuild(pName, form);
}
