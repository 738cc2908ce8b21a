/*
 * Rejects names that do not begin with '@' or '.' without building a string, and leaves the rest
 * to KIVOEAIsHiddenDir.
 */
#include "internal.h"

extern "C" int KIVOEAIsHiddenName(const char *szName)
{
    if (!szName)
        return -1;
    if (szName[0] != '@' && szName[0] != '.')
        return 0;
    return KIVOEAIsHiddenDir(szName);
}
