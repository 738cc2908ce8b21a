/*
 * Tells whether a name is on a short built-in list, ignoring case; null gives 0.
 */
#include <initializer_list>
#include <strings.h>

#include "flash.h"

extern "C" int IsFixedPartition(const char* szName)
{
    if (!szName)
        return 0;
    for (const char* fixed : {"kivocfg", "vendor", "RedBoot Config", SZ_UPDT_FIS_DIRECTORY})
        if (strcasecmp(szName, fixed) == 0)
            return 1;
    return 0;
}
