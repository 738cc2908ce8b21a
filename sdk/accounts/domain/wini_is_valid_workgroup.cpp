/*
 * Returns 0 for a name without any of the listed characters, even an empty one.
 */
#include <cstring>

#include "kivo_domain.h"

extern "C" int WINIIsValidWorkgroup(const char *szName)
{
    return szName && !std::strpbrk(szName, ";=\"><*+:\\|?,[]/") ? 0 : -1;
}
