/*
 * Helpers that the md functions share: one maps levels, one parses device paths, and one turns the
 * errno of a failed request into a recorded code.
 */
#include <cerrno>
#include <cstdio>

#include "../util/internal.h"
#include "kvlib_error.h"

#include "internal.h"

namespace kivo::storage::raid {

// md reports a linear array as level -1. Callers take 0 as unsupported.
int LevelBit(int mdLevel)
{
    switch (mdLevel) {
    case 0:
        return RAID_LEVEL_0;
    case 1:
        return RAID_LEVEL_1;
    case 5:
        return RAID_LEVEL_5;
    case 6:
        return RAID_LEVEL_6;
    case 10:
        return RAID_LEVEL_10;
    case -1:
        return RAID_LEVEL_LINEAR;
    default:
        return 0;
    }
}

bool MdNumber(const char* szPath, int* pNum)
{
    int n = 0;
    if (!szPath || std::sscanf(szPath, "/dev/md%d", &n) != 1)
        return false;
    *pNum = n;
    return true;
}

int RequestFailed(const char* what)
{
    // errno must still be that of the failed request, so callers come here directly after it.
    if (errno == ENODEV) {
        KVLIBC_ERR_SET(ERR_NO_RECORD);
        return -1;
    }
    KIVO_LOG(LOG_DEBUG, "Failed to ioctl for %s, errno=%m", what);
    KVLIBC_ERR_SET(ERR_RAID_REQUEST);
    return -1;
}

}  // namespace kivo::storage::raid
