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
