// A weekly slot for the automatic firmware update, chosen at random so that
// devices do not all ask at once.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "kivo_schedule.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int UpdateAutoUpdateSchedule(void)
{
    char szOn[16] = {};
    const int got = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "runAutoupdateQEL", szOn, sizeof szOn, 0);
    if (got < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get runAutoupdateQEL in kivoinfo.conf.");
        return -1;
    }
    if (got == 0 || std::strcmp(szOn, "yes") != 0)
        return 0;

    KIVOSCHEDULE sched;
    std::memset(&sched, 0, sizeof sched);
    std::snprintf(sched.szCommand, sizeof sched.szCommand, "%s -n -d %s %s", "/usr/bin/php",
                  "safe_mode_exec_dir=''", "/usr/kivo/bin/autoupdate.php");
    // A slot chosen by an earlier walk stays: a second one would move it.
    KIVOSCHEDULE existing;
    std::memset(&existing, 0, sizeof existing);
    if (KIVOScheduleGet(sched.szCommand, &existing) == 1)
        return 0;

    // Two weekdays three days apart: 1 and 4, 2 and 5, or 3 and 6.
    static constexpr int kMasks[] = {18, 36, 72};
    std::mt19937 rng(static_cast<unsigned>(std::time(nullptr)));
    sched.wdayMask = kMasks[std::uniform_int_distribution<int>(0, 2)(rng)];
    sched.startHour = sched.endHour = std::uniform_int_distribution<int>(0, 23)(rng);
    sched.interval = 0;
    sched.minute = std::uniform_int_distribution<int>(0, 59)(rng);
    if (KIVOScheduleSet(&sched, 0) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to set auto update schedule.");
        return -1;
    }
    return 0;
}
