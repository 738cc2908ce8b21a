/*
 * Runs the shared account update for "msn". A null category is refused here, while a null account
 * is passed on as it is.
 */
#include "../internal.h"
#include "internal.h"
#include "kivo_notify.h"

extern "C" int KIVOPushserviceUpdateMsnAccount(const char *szAccount, const char *szCategory,
                                               char *szResponse, int cbResponse)
{
    if (!szCategory) {
        KIVO_LOG(LOG_ERR, "KIVOPushserviceUpdateMsnAccount failed: wrong parameter");
        return -1;
    }
    return kivo::notify::account::UpdateAccount("msn", szAccount, szCategory, szResponse, cbResponse);
}
