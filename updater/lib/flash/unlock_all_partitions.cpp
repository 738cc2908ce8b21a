/*
 * Hands the work to UPDTLockAll with 0 and returns its result unchanged.
 */
#include "flash.h"

extern "C" int UPDTUnlockAllPartitions(void)
{
    return UPDTLockAll(0);
}
