/*
 * Opens a disk and reads its SMART values and, if wanted, its thresholds. A failed first read
 * leads to one SmartEnable and one more try, so a disk with SMART already on is not sent the
 * enable command. pThres may be null, which skips the thresholds.
 */
#include <fcntl.h>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_smart.h"

extern "C" int SmartDataRead(const char *szDev, PSMART_VALUES pValues, PSMART_THRESHOLDS pThres)
{
    if (!szDev || !pValues) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__, "Bad parameter");
        return -1;
    }
    // O_NONBLOCK lets the open return without waiting for the device to be ready, and the owner
    // object closes the descriptor on each return path.
    kivo::UniqueFd fd(::open(szDev, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__, "open device %s fail", szDev);
        return -1;
    }
    if (SmartValuesRead(szDev, fd.get(), pValues) != 0) {
        // SMART may be off: switch it on and ask once more.
        if (SmartEnable(szDev, fd.get()) != 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__, "enable smart %s fail",
                          szDev);
            return -1;
        }
        if (SmartValuesRead(szDev, fd.get(), pValues) != 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__, "read value %s fail",
                          szDev);
            return -1;
        }
    }
    // A failure here returns -1 although pValues has already been filled.
    if (pThres && SmartThresholdsRead(szDev, fd.get(), pThres) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__, "read threshhold %s fail",
                      szDev);
        return -1;
    }
    return 0;
}
