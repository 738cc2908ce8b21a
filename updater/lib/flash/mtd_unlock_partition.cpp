/*
 * Unlocks one whole device by passing 0 to KIVOMTDILock.
 */
#include "flash.h"

extern "C" int KIVOMTDUnlockPartition(const char* szDevice)
{
    return KIVOMTDILock(szDevice, 0);
}
