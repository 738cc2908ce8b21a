#include <sys/ioctl.h>

#include "platform_disk.h"

extern "C" int PlatformDiskRequest(int fd, unsigned long request, void *arg)
{
    return ::ioctl(fd, request, arg) == 0 ? 0 : -1;
}
