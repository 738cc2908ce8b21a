/*
 * Passes one keyed line update of the crontab to UpdateFirstLine, then sets mode 0644 and signals
 * crond only when hup is exactly 1.
 */
#include <sys/stat.h>

#include "../common/line_update.h"
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOCrontabUpdate(const char *szKey, const char *szLine, int hup)
{
    if (!szKey) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (kivo::services::UpdateFirstLine(SZF_CRONTAB, szKey, szLine, "crontab", __func__) != 0)
        return -1;
    chmod(SZF_CRONTAB, 0644);
    if (hup == 1)
        kivo::schedule::HupCrond();
    return 0;
}
