// The power schedule reader on any file; what it reads is written and read
// back the same, the other list kept.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_power.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Write(SZF_POWER_SCHED, {reinterpret_cast<const char*>(data), size});
    KIVOPOWERSCHEDITEM on[100], off[100];
    const int nOn = KIVOPowerScheduleGet(KIVO_POWER_LIST_ON, 100, on);
    const int nOff = KIVOPowerScheduleGet(KIVO_POWER_LIST_OFF, 100, off);
    if (nOn > 100 || nOff > 100)
        abort();
    if (nOn < 0)
        return 0;
    // Stored items keep only their defined bits.
    for (int i = 0; i < nOn; ++i) {
        on[i].enabled &= 0x1;
        on[i].wdayMask &= 0x7F;
        on[i].hour &= 0x1F;
        on[i].minute &= 0x3F;
    }
    if (KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, nOn, on) != nOn + (nOff < 0 ? 0 : nOff))
        abort();
    KIVOPOWERSCHEDITEM back[100];
    if (KIVOPowerScheduleGet(KIVO_POWER_LIST_ON, 100, back) != nOn ||
        memcmp(back, on, sizeof(KIVOPOWERSCHEDITEM) * nOn) != 0)
        abort();
    if (nOff >= 0 && KIVOPowerScheduleGet(KIVO_POWER_LIST_OFF, 100, back) != nOff)
        abort();
    return 0;
}
