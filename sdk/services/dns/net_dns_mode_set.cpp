/*
 * Stores the DNS mode, "static" or "auto", and then updates the resolver file. The mode must be
 * stored first, because KIVONetDnsUpdate reads it back to choose its source.
 */
#include <cstring>

#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_settings.h"

extern "C" int KIVONetDnsModeSet(const char *szMode)
{
    if (!szMode) {
        KVLIBCErrInvalidArgument("((void *)0) != szMode", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (std::strcmp(szMode, "static") != 0 && std::strcmp(szMode, "auto") != 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KVLIBCINFOSetKeyValue("dns_mode", szMode) != 0)
        return -1;
    return KIVONetDnsUpdate() != 0 ? -1 : 0;
}
