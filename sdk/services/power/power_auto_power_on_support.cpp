/*
 * Reports auto power-on support when the defaults say exactly "yes" and the BIOS value is
 * positive; without the "yes" the BIOS is not asked.
 */
#include <cstring>

#include "kivo_power.h"
#include "kvlib_file.h"

extern "C" int KIVOPowerAutoPowerOnSupport(void)
{
    char value[128] = {};
    if (KVLIBCFileGetKeyValue("/etc.defaults/kivoinfo.conf", "support_auto_poweron", value,
                              sizeof value, 0) <= 0)
        return 0;
    return strcmp(value, "yes") == 0 && KIVOBiosGetValue(KIVO_BIOS_CMD_AUTO_POWERON) > 0;
}
