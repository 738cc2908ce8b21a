/*
 * Gives 1 for the names of reserved sections, 0 for other names and -1 for null.
 */
#include "internal.h"

extern "C" int KIVOShareSectionTypeGet(const char *szName)
{
    if (!szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (const char *reserved : {"global", "home", "printers"})
        if (kivo::share::SameName(szName, reserved))
            return 1;
    return 0;
}
