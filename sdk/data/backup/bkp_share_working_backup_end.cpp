/*
 * Takes the caller's entries for the shares off the working list once its backup is over.
 */
#include "internal.h"

extern "C" int KIVOBkpShareWorkingBackupEnd(PKVLIBSZLIST pShares)
{
    return KIVOBkpIShareWorkingRemove(pShares);
}
