/*
 * Passes alloc to the numbered system call; nonzero results become -1.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include "platform_sys.h"

extern "C" int PlatformMtdBufferCall(int alloc)
{
    return syscall(PLATFORM_SYS_MTD_BUFFER, alloc) == 0 ? 0 : -1;
}
