#include "../util/internal.h"
#include "kivo_disk.h"
#include "kivo_smart.h"

extern "C" int KIVODiskTemperatureGet(const char *szDevPath)
{
    // A disk the kernel does not report as running gets no request at all.
    if (!szDevPath || DiskIsRunning(szDevPath) == 0)
        return -1;
    if (SmartDeviceTypeGet(szDevPath) == SMART_DEV_SAS)
        return DiskSasTemperatureGet(szDevPath);
    SMART_VALUES values;
    if (SmartDataRead(szDevPath, &values, nullptr) != 0) {
        KIVO_LOG(LOG_ERR, "read value %s fail", szDevPath);
        return -1;
    }
    int t = SmartTemperatureGet(&values);
    if (t < 0)
        t = SmartAirflowTemperatureGet(&values);
    return t > 200 ? 0 : t;
}
