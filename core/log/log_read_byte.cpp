/*
 * Makes a single read; anything short of cb bytes gives -1.
 */
#include <unistd.h>

#include "internal.h"

extern "C" int KIVOLogReadByte(int fd, void *p, int cb)
{
    if (!p || cb < 0)
        return -1;
    const ssize_t n = ::read(fd, p, static_cast<size_t>(cb));
    return n == cb ? cb : -1;
}
