/*
 * Returns 1 if a live process is restoring one of the shares; otherwise registers the caller as
 * backing them up and returns 0.
 */
#include "internal.h"

using namespace kivo::backup::share_working;

extern "C" int KIVOCheckIfShareRestoring(PKVLIBSZLIST pShares)
{
    return KIVOBkpIShareWorkingCheckSet(pShares, kBackingUp, kRestoring);
}
