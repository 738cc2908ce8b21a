/*
 * Checks its three strings for null, then has RunNetAs run setauthuser with the account and
 * password, passing that result on as its own.
 */
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int WINISetAuthUser(const char *szName, const char *szAccount, const char *szPassword)
{
    if (!szName || !szAccount || !szPassword) {
        KIVO_LOG_BARE(LOG_ERR, "set auth user parameter fail");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return kivo::domain::RunNetAs({"setauthuser"}, szAccount, szPassword, nullptr, false);
}
