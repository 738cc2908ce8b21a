/*
 * Checks and formats a schedule, then either adds it as a new crontab line or updates the line
 * keyed by its command, without signalling crond.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOScheduleSetNoHup(PKIVOSCHEDULE pSchedule, int append)
{
    if (!kivo::schedule::Valid(pSchedule, __func__))
        return -1;
    char line[1024];
    if (!kivo::schedule::FormatLine(*pSchedule, line, sizeof line))
        return -1;
    if (append) {
        if (KVLIBCFileAddLine(SZF_CRONTAB, nullptr, line, KVLIBC_FILE_LINE_AFTER) <= 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __func__, __LINE__,
                          "Failed to add line in crontab (0x%x)", KVLIBCErrGet());
            return -1;
        }
        return 0;
    }
    // hup 0 leaves the signal to the caller; KIVOScheduleSet sends it after this returns.
    if (KIVOCrontabUpdate(pSchedule->szCommand, line, 0) < 0) {
        KIVO_LOG_FN(LOG_ERR, "fail to set the schedule to /etc/crontab");
        return -1;
    }
    return 0;
}
