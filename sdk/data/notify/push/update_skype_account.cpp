/*
 * Runs the shared account update for "skype". A null category is refused here, while a null
 * account is passed on as it is.
 */
#include "../internal.h"
#include "internal.h"
#include "kivo_notify.h"

extern "C" int KIVOPushserviceUpdateSkypeAccount(const char *szAccount, const char *szCategory,
                                                 char *szResponse, int cbResponse)
{
    if (!szCategory) {
        KIVO_LOG(LOG_ERR, "KIVOPushserviceUpdateSkypeAccount failed: wrong parameter");
        return -1;
    }
    return kivo::notify::account::UpdateAccount("skype", szAccount, szCategory, szResponse, cbResponse);
}
