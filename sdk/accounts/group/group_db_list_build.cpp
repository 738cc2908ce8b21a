/*
 * Adds the domain and LDAP groups to the name cache from their list files. Each builder first asks
 * whether its service is in use, and if not returns 0 with nothing added, so the absence of a
 * service does not fail a build.
 */
#include "internal.h"
#include "kivo_domain.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

int GroupDBDomainBuild(PKVLIBBDB pName)
{
    char szName[1024];
    int bDomain = 0, bRunSamba = 0;
    // A failed query is treated like having no domain.
    if (WINIQuery1(szName, sizeof szName, &bDomain, &bRunSamba) != 0 || !bDomain || !bRunSamba)
        return 0;
    static const kivo::accounts::ListForm form = {SZF_DOMAIN_GROUP,         true, ":x:-1:", 256,
                                                  "domain group build nothing", "errno=No such file or directory"};
    return kivo::accounts::ListBuild(pName, form);
}

int GroupDBLDAPBuild(PKVLIBBDB pName)
{
    // Only an answer of 1 counts as bound; any other result, an error included, skips the list.
    if (KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, "ldapbinded", "yes", 0) != 1)
        return 0;
    static const kivo::accounts::ListForm form = {SZF_LDAP_GROUP, false, ":x:-1:", 256, "ldap group build nothing",
                                                  "errno=No such file or directory"};
    return kivo::accounts::ListBuild(pName, form);
}
