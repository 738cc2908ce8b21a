/*
 * Changes a line of ntp.conf through the shared UpdateFirstLine. The key is required, while szLine
 * may be null.
 */
#include "../common/line_update.h"
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOTimeUpdateConf(const char *szKey, const char *szLine)
{
    if (!szKey) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return kivo::services::UpdateFirstLine(SZF_NTP_CONF, szKey, szLine, "ntp.conf", __func__);
}
