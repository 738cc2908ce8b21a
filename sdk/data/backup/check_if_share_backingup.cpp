/*
 * Returns 1 if a live process is backing up one of the shares; otherwise registers the caller as
 * restoring them and returns 0.
 */
#include "internal.h"

using namespace kivo::backup::share_working;

extern "C" int KIVOCheckIfShareBackingup(PKVLIBSZLIST pShares)
{
    return KIVOBkpIShareWorkingCheckSet(pShares, kRestoring, kBackingUp);
}
