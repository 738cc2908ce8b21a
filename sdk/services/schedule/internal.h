#pragma once

#include "kivo_schedule.h"

namespace kivo::schedule {

// The checks KIVOScheduleSet and KIVOScheduleSetNoHup both make; logs with the
// caller's name. true when the record may be written.
bool Valid(const KIVOSCHEDULE *p, const char *szCaller);

// "%d\t%s\t*\t*\t%s\troot\t%s" for the record; false when it does not fit.
bool FormatLine(const KIVOSCHEDULE &s, char *szLine, int cbLine);

// Reads one crontab line into the record: 1, or -1 (logged) for a line that
// does not hold a schedule.
int ParseLine(const char *szLine, KIVOSCHEDULE *pOut);

// SIGHUP to the daemon named by the cron pid file, when there is one; a
// failure is only logged.
void HupCrond();

}  // namespace kivo::schedule
