/*
 * Reads one key of the domain info file that KIVOWinDomainInfoSet writes, passing the lookup's
 * result through.
 */
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOWinDomainInfoGet(const char *szKey, char *szValue, int cbValue)
{
    if (!szKey || !szValue || cbValue <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return KVLIBCFileGetKeyValue(SZF_DOMAIN_INFO, szKey, szValue, cbValue, 0);
}
