/*
 * Returns the descriptor's current offset, or -1 if lseek fails.
 */
#include <unistd.h>

#include "internal.h"

extern "C" int KIVOLogFilePosGet(int fd)
{
    return static_cast<int>(::lseek(fd, 0, SEEK_CUR));
}
