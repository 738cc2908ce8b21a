/*
 * Cuts a DN at its commas into a list the caller has already allocated, passing on the tokenizer's
 * result.
 */
#include "internal.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOLDAPRDNListExtract(const char *szDN, PKVLIBSZLIST *ppList)
{
    if (!szDN || !ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return KVLIBCStrTok(szDN, ",", ppList);
}
