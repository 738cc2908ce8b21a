#include "kivo_ha.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int KIVOHAIsRunning(void)
{
    if (KVLIBCFileExist(SZF_HA_RUNNING) == 1)
        return 1;
    if (KVLIBCFileExist(SZF_HA_NOT_RUNNING) == 1)
        return 0;
    if (KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "support_ha", "yes", 0) == 1 &&
        KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, "runha", "yes", 0) == 1)
        return 1;
    // Later calls answer from the marker without reading the settings.
    KVLIBCFileTouch(SZF_HA_NOT_RUNNING);
    return 0;
}
