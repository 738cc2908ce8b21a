#include <unistd.h>

#include "kivo_nfs.h"
#include "kivo_power.h"
#include "platform_bios.h"

namespace {
int gSupported = 0;  // once yes, yes for the life of the process
}

extern "C" int KIVOShareMapIsSupported(void)
{
    if (gSupported)
        return 1;
    const int fd = KIVOBiosOpen();
    if (fd < 0)
        return 0;
    int value = 0;
    if (PlatformBiosRequest(fd, PLATFORM_BIOS_REQ_NFS_SHARE_MAP, &value) == 0 && value != 0)
        gSupported = 1;
    close(fd);
    return gSupported;
}
