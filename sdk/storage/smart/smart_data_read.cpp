#include <fcntl.h>

#include "kivo_cxx/raii.h"
#include "kivo_smart.h"
#include <syslog.h>

extern "C" int SmartDataRead(const char *szDev, PSMART_VALUES pValues, PSMART_THRESHOLDS pThres)
{
    if (!szDev || !pValues) {
        syslog(LOG_ERR, "%s(%d) Bad parameter", "SmartDataRead", __LINE__);
        return -1;
    }
    kivo::UniqueFd fd(::open(szDev, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "%s(%d) open device %s fail", "SmartDataRead", __LINE__, szDev);
        return -1;
    }
    if (SmartValuesRead(szDev, fd.get(), pValues) != 0) {
        // SMART may be off: switch it on and ask once more.
        if (SmartEnable(szDev, fd.get()) != 0) {
            syslog(LOG_ERR, "%s(%d) enable smart %s fail", "SmartDataRead", __LINE__, szDev);
            return -1;
        }
        if (SmartValuesRead(szDev, fd.get(), pValues) != 0) {
            syslog(LOG_ERR, "%s(%d) read value %s fail", "SmartDataRead", __LINE__, szDev);
            return -1;
        }
    }
    if (pThres && SmartThresholdsRead(szDev, fd.get(), pThres) != 0) {
        syslog(LOG_ERR, "%s(%d) read threshhold %s fail", "SmartDataRead", __LINE__, szDev);
        return -1;
    }
    return 0;
}
