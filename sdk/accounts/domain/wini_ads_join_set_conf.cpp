/*
 * Makes one ADS join attempt and changes the Samba configuration only after the join has worked.
 * Both steps get the same bSign, so the lasting settings match those the join used.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"

extern "C" int WINIAdsJoinSetConf(KIVOWINJOININFO *ctx, int bSign)
{
    if (WINICheckAndJoinDomain(ctx, 1, bSign) != 0) {
        KIVO_LOG(LOG_ERR, "check and join failed (%d) (%d)", -1, bSign);
        return -1;
    }
    if (ErrWINISmbConfModify1(ctx, 1, bSign) != 0) {
        KIVO_LOG(LOG_ERR, "modify configuration failed (%d)", bSign);
        KIVOWinState1Set("WINIAdsJoinSetConf", "Error System.");
        return -1;
    }
    return 0;
}
