/*
 * Locks the mapped devices by passing 1 to UPDTLockAll.
 */
#include "flash.h"

extern "C" int UPDTLockAllPartitions(void)
{
    return UPDTLockAll(1);
}
