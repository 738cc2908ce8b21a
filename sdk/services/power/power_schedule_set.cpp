/*
 * Replaces one list of the power schedule. Both lists share a file, so the other one is read first
 * and written back with it.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"

extern "C" int KIVOPowerScheduleSet(int list, int count, KIVOPOWERSCHEDITEM items[])
{
    if (count < 0 || (count > 0 && !items))
        return -1;
    KIVOPOWERSCHEDITEM other[100];
    int nOther = KIVOPowerScheduleGet(list == KIVO_POWER_LIST_ON ? KIVO_POWER_LIST_OFF
                                                                 : KIVO_POWER_LIST_ON,
                                      100, other);
    // A missing file or header counts as an empty list, which lets the first schedule be saved.
    if (nOther < 0)
        nOther = 0;
    const KIVOPOWERSCHEDITEM *on = list == KIVO_POWER_LIST_ON ? items : other;
    const KIVOPOWERSCHEDITEM *off = list == KIVO_POWER_LIST_ON ? other : items;
    const int nOn = list == KIVO_POWER_LIST_ON ? count : nOther;
    const int nOff = list == KIVO_POWER_LIST_ON ? nOther : count;

    std::string text = "[" SZ_POWER_ON_HEADER "]\n";
    for (int i = 0; i < nOn; ++i)
        text += std::to_string(kivo::power::Pack(on[i])) + "\n";
    text += "[" SZ_POWER_OFF_HEADER "]\n";
    for (int i = 0; i < nOff; ++i)
        text += std::to_string(kivo::power::Pack(off[i])) + "\n";
    // Written beside the schedule and renamed over it, so the daemon never
    // reads half a file and a failed write is reported.
    if (kivo::ReplaceFileContents(SZF_POWER_SCHED, text, 0644) != 0)
        return -1;
    // Counts the items of both lists, not just the caller's.
    return nOn + nOff;
}
