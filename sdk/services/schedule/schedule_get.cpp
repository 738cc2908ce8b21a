/*
 * Looks up the crontab line of a command and parses it into the caller's record. The result is 1
 * when parsed, 0 with ERR_NOT_FOUND when there is no line, and -1 on failure.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOScheduleGet(const char *szCommand, PKIVOSCHEDULE pOut)
{
    if (!szCommand || !pOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char line[1024];
    const int got = KVLIBCFileGetLine(SZF_CRONTAB, szCommand, line, sizeof line, 0);
    if (got < 0) {
        KIVO_LOG_FN(LOG_ERR, "fail to get schedule line from /etc/crontab");
        return -1;
    }
    if (got == 0) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return 0;
    }
    return kivo::schedule::ParseLine(line, pOut);
}
