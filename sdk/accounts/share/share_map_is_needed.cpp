#include "kivo_nfs.h"
#include "kivo_share.h"

// Shares of USB and eSATA disks (classes 0x0A and 0x12) and every share of a
// device without internal disks (0x08) keep their rights in the map.

extern "C" int ShareMapIsNeeded(const char *szName, int *pClass)
{
    if (!szName)
        return 0;
    const int cls = ShareNameReservedTypeGet(szName);
    if (pClass)
        *pClass = cls;
    return (cls & 0x18) || KIVOShareMapIsSupported() == 1 ? 1 : 0;
}
