#include "kivo_space.h"

// The flash-cache layer calls it for a cache's SSD-cache space.
extern "C" int KIVOSpaceSSDCacheDelete(const char* szPath)
{
    return KIVOSpaceDelete(szPath);
}
