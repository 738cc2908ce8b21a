// The crontab line reader on any line: a record it accepts has its hours in
// the day and (end - start) / interval + 1 runs a day in integer division (an
// end hour below the start hour is read as it is, and may give none or less);
// a record that may be written reads back the same after writing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdk/services/schedule/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, 1023).c_str();
    KIVOSCHEDULE s;
    if (kivo::schedule::ParseLine(line.c_str(), &s) != 1)
        return 0;
    const auto inDay = [](int h) { return h >= 0 && h <= 23; };
    if (!inDay(s.startHour) || !inDay(s.endHour) || !inDay(s.interval) ||
        s.runsPerDay != (s.interval ? (s.endHour - s.startHour) / s.interval + 1 : 1) || s.wdayMask < 0 ||
        s.wdayMask > 127 || !memchr(s.szCommand, 0, sizeof s.szCommand))
        abort();
    if (!kivo::schedule::Valid(&s, "fuzz"))
        return 0;
    char written[1024];
    if (!kivo::schedule::FormatLine(s, written, sizeof written))
        return 0;
    KIVOSCHEDULE back;
    if (kivo::schedule::ParseLine(written, &back) != 1)
        abort();
    const bool ranged = s.interval != 0 && s.startHour != s.endHour;
    if (back.wdayMask != s.wdayMask || back.minute != s.minute || back.startHour != s.startHour ||
        (ranged && (back.endHour != s.endHour || back.interval != s.interval)) ||
        strcmp(back.szCommand, s.szCommand) != 0)
        abort();
    return 0;
}
