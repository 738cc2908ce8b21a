// The old automatic power-on and power-off settings become the power
// schedule the hardware daemon reads.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/time/time_steps.h"

#include <cstdio>
#include <cstring>

#include "kivo_power.h"
#include "kivo_schedule.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int UpdateSchedPowerConfig(void)
{
    // Without support for automatic power-on neither list is touched, the power-off one included.
    if (KIVOPowerAutoPowerOnSupport() == 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);

    KIVOPOWERSCHEDITEM on[2] = {};
    int count = 0;
    // The old keys are numbered from 1, so auto_poweron_enable1 belongs to auto_poweron_date1. A
    // pair lacking either value is skipped.
    for (int n = 1; n <= 2; ++n) {
        char szEnableKey[64], szDateKey[64];
        std::snprintf(szEnableKey, sizeof szEnableKey, "%s%d", "auto_poweron_enable", n);
        std::snprintf(szDateKey, sizeof szDateKey, "%s%d", "auto_poweron_date", n);
        char szEnable[128] = {}, szDate[128] = {};
        if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, szEnableKey, szEnable, sizeof szEnable, 0) <= 0 ||
            KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, szDateKey, szDate, sizeof szDate, 0) <= 0)
            continue;
        // count moves on only after a date that parses, which keeps the accepted items packed from
        // the front: if only pair 2 is good, it lands in on[0] and count is 1.
        if (kivo::updt::ParsePowerOnDate(szDate, std::strcmp(szEnable, "yes") == 0, on[count]))
            ++count;
    }
    // With nothing accepted the power-on list is not written at all, rather than set to an empty
    // one.
    if (count > 0)
        KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, count, on);

    KIVOSCHEDULE off;
    std::memset(&off, 0, sizeof off);
    if (KIVOScheduleGet("/sbin/poweroff", &off) == 1) {
        // The item's fields are bytes, so each schedule value is cut to its low eight bits.
        KIVOPOWERSCHEDITEM item = {1, static_cast<unsigned char>(off.wdayMask & 0xFF),
                                   static_cast<unsigned char>(off.startHour & 0xFF),
                                   static_cast<unsigned char>(off.minute & 0xFF)};
        KIVOPowerScheduleSet(KIVO_POWER_LIST_OFF, 1, &item);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}
