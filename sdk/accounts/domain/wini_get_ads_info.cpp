/*
 * Asks the listed addresses for their ADS information until one answers, and leaves that answer in
 * SZF_ADSINFO.
 */
#include <initializer_list>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int WINIGetADSInfo(const char *szAddressList)
{
    if (!szAddressList || !*szAddressList) {
        KIVO_LOG(LOG_ERR, "Invalid parameter, empty IP list");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // One address is tried in all three ways before the next, so two addresses can cost six runs.
    for (const std::string& item : kivo::domain::Addresses(szAddressList, SIZE_MAX))
        for (const char *szHow : {"-w", "-S", "-I"})
            if (kivo::domain::RunToFileOrNull({SZF_SMB_NET, "ads", "info", szHow, item.c_str()}, SZF_ADSINFO) == 0)
                return 0;
    return -1;
}
