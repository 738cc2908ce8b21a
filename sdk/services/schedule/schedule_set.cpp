/*
 * Writes a schedule through KIVOScheduleSetNoHup and signals crond only once that has succeeded.
 */
#include "internal.h"

extern "C" int KIVOScheduleSet(PKIVOSCHEDULE pSchedule, int append)
{
    if (!kivo::schedule::Valid(pSchedule, __func__))
        return -1;
    if (KIVOScheduleSetNoHup(pSchedule, append) != 0)
        return -1;
    kivo::schedule::HupCrond();
    return 0;
}
