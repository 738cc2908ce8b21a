/*
 * Removes a command's schedule by giving KIVOCrontabUpdate a null line, with hup 1 so that crond
 * is signalled afterwards.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOScheduleRemove(const char *szCommand)
{
    if (!szCommand) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVOCrontabUpdate(szCommand, nullptr, 1) < 0) {
        KIVO_LOG_FN(LOG_ERR, "fail to remove schedule to /etc/crontab");
        return -1;
    }
    return 0;
}
