#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform_dosattr.h"

extern "C" int PlatformDosAttrFcntl(int fd, int cmd)
{
    return fcntl(fd, cmd) < 0 ? -1 : 0;
}

extern "C" int PlatformDosAttrFlagCall(const char *szPath, int op)
{
    return syscall(PLATFORM_SYS_FLAG, szPath, op) < 0 ? -1 : 0;
}

extern "C" int PlatformDosAttrGet(const char *szPath, unsigned int *pAttrs)
{
    // The kernel reports the word in the place of the access time's nanoseconds.
    struct stat st;
    if (lstat(szPath, &st) != 0)
        return -1;
    *pAttrs = static_cast<unsigned int>(st.st_atim.tv_nsec) & 0xE;
    return 0;
}

extern "C" int PlatformCreateTimeGet(int fd, unsigned int *pTime)
{
    // The kernel reports it in the place of the change time's nanoseconds.
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    *pTime = static_cast<unsigned int>(st.st_ctim.tv_nsec);
    return 0;
}

extern "C" int PlatformCreateTimeSet(int fd, unsigned int time)
{
    // The call takes a path: the descriptor's own, so no link is followed.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // The board's kernel keeps 32-bit times, whatever the C library's time_t.
    const unsigned int t = time;
    return syscall(PLATFORM_SYS_CRTIME, path, &t) < 0 ? -1 : 0;
}
