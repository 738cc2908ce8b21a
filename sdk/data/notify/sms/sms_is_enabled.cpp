/*
 * Tells whether SMS sending is switched on; a configuration that cannot be read counts as off.
 */
#include "../internal.h"
#include "kivo_notify.h"

extern "C" int KIVOSmsIsEnabled(void)
{
    PKIVOSMSCONF conf = KIVOSmsConfGet();
    if (!conf) {
        KIVO_LOG(LOG_ERR, "Fail to get sms configuration!! kivoerr=[0x%04X]", KVLIBCErrGet());
        return 0;
    }
    const int on = conf->enable;
    KIVOSmsConfFree(conf);
    return on;
}
