/*
 * Registers the caller as restoring, or returns 1 while a live process is backing up one of the
 * shares.
 */
#include "internal.h"

extern "C" int KIVOBkpShareWorkingRestoreBegin(PKVLIBSZLIST pShares)
{
    return KIVOCheckIfShareBackingup(pShares);
}
