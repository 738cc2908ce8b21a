// A misspelt zone name of older firmware.
#include "steps/config_steps.h"

#include <cstring>

#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int UpdateTimeZoneName(void)
{
    char szZone[64] = {};
    const int got = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "timezone", szZone, sizeof szZone, 0);
    if (got < 0)
        return -1;
    if (got == 0 || std::strcmp(szZone, "Ekaterinberg") != 0)
        return 0;
    // 1 tells that the name was replaced, 0 above that there was nothing to replace, and -1 that
    // the read or the write failed.
    return KVLIBCINFOSetKeyValue("timezone", "Ekaterinburg") == 0 ? 1 : -1;
}
