/*
 * Opens the BIOS device and passes requests on, returning the raw results of open and ioctl.
 */
#include <fcntl.h>
#include <sys/ioctl.h>

#include "platform_bios.h"

extern "C" int PlatformBiosOpen(void)
{
    return open(PLATFORM_BIOS_DEVICE, O_RDWR | O_CLOEXEC);
}

extern "C" int PlatformBiosRequest(int fd, unsigned long request, void *arg)
{
    return ioctl(fd, request, arg);
}
