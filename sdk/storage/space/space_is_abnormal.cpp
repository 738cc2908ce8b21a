#include "kivo_space.h"

extern "C" int KIVOSpaceIsAbnormal(const SPACE_INFO *pInfo)
{
    if (!pInfo)
        return 1;
    const int f = pInfo->status.flags;
    // A degraded array alone keeps the space usable.
    return f > 0 && (f & (SPACE_FLAG_CRASHED | SPACE_FLAG_VG_BAD | SPACE_FLAG_BUILDING)) ? 1 : 0;
}
