/*
 * Takes the caller's entries for the shares off the working list once its restore is over.
 */
#include "internal.h"

extern "C" int KIVOBkpShareWorkingRestoreEnd(PKVLIBSZLIST pShares)
{
    return KIVOBkpIShareWorkingRemove(pShares);
}
