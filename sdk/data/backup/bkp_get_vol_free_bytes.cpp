/*
 * Returns the available bytes of a path's volume; 0 can mean a full volume or a failure.
 */
#include "internal.h"
#include "kivo_mount_vol.h"

extern "C" uint64_t KIVOBkpGetVolFreeBytes(const char *szPath)
{
    if (!szPath) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return 0;
    }
    KIVOVOLINFOLIST info{};
    if (KIVOMountVolInfoGet(szPath, &info) != 0) {
        KIVO_BKP_LOG(0, "KIVOMountVolInfoGet() failed.");
        return 0;
    }
    return info.ullAvail;
}
