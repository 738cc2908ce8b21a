/*
 * Reads the "base" key of the nslcd configuration; a missing key (0) becomes -1.
 */
#include "internal.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"

extern "C" int KIVOLDAPBaseDNGet(char *szBaseDN, int cb)
{
    return KIVOLDAPInfoGetFromConf(SZF_NSLCD_CONF, "base", szBaseDN, cb) == 1 ? 0 : -1;
}
