#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform_time.h"

namespace {

// Whether the record already holds text: each start-up sets the zone again,
// and a file truncated and written anew costs its file system a flush on
// close, which the kernel's request does not.
bool Holds(const char *text)
{
    FILE *f = fopen(PLATFORM_SIM_KERNEL_TZ, "re");
    if (!f)
        return false;
    char buf[64];
    const size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    return n == std::strlen(text) && std::memcmp(buf, text, n) == 0;
}

}  // namespace

extern "C" int PlatformSetKernelTimeZone(int minutesWest, int dstTime)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d %d\n", minutesWest, dstTime);
    if (Holds(text))
        return 0;
    mkdir("/.devsim", 0755);
    mkdir("/.devsim/sim", 0755);
    FILE *f = fopen(PLATFORM_SIM_KERNEL_TZ, "we");
    if (!f)
        return -1;
    const bool ok = fputs(text, f) >= 0;
    if (fclose(f) != 0 || !ok) {
        errno = EIO;
        return -1;
    }
    return 0;
}
