#include <cstring>

#include "kivo_disk.h"

extern "C" int KIVOUSBBkpSignatureCheck(const char *szDiskPath, void *pSector512)
{
    if (!szDiskPath || !pSector512)
        return -1;
    if (KIVOReadOneSectorFromDev(szDiskPath, KIVO_USB_BKP_SECTOR, pSector512) != 0)
        return -1;
    // The marker with its terminating zero byte, nothing else after it.
    return std::memcmp(pSector512, KIVO_USB_BKP_SIGNATURE, sizeof KIVO_USB_BKP_SIGNATURE) == 0 ? 0 : -1;
}
