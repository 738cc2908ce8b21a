#include <cstdarg>
#include <syslog.h>

#include "kivo_backup.h"
#include "kivo_cxx/log.h"

namespace {

// Per category (0 for any other value); every caller logs at level 0.
constexpr int kThreshold[4] = {1, 1, 1, 1};

}  // namespace

extern "C" void KIVOBackupDebugLog(int level, int category, const char *szFormat, ...)
{
    const int threshold = kThreshold[category >= 1 && category <= 3 ? category : 0];
    if (level > threshold || !szFormat)
        return;
    va_list ap;
    va_start(ap, szFormat);
    kivo::VSyslog(LOG_ERR, szFormat, ap);
    va_end(ap);
}
