/*
 * Locks one whole device by passing 1 to KIVOMTDILock.
 */
#include "flash.h"

extern "C" int KIVOMTDLockPartition(const char* szDevice)
{
    return KIVOMTDILock(szDevice, 1);
}
