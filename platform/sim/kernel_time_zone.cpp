#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "platform_time.h"

extern "C" int PlatformSetKernelTimeZone(int minutesWest, int dstTime)
{
    mkdir("/.devsim", 0755);
    mkdir("/.devsim/sim", 0755);
    FILE *f = fopen(PLATFORM_SIM_KERNEL_TZ, "we");
    if (!f)
        return -1;
    const bool ok = fprintf(f, "%d %d\n", minutesWest, dstTime) > 0;
    if (fclose(f) != 0 || !ok) {
        errno = EIO;
        return -1;
    }
    return 0;
}
