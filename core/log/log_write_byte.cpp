/*
 * Makes a single write() call and returns its count, which may fall short of cb; a null p or
 * negative cb gives -1 without a call.
 */
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KIVOLogWriteByte(int fd, const void *p, int cb)
{
    const ssize_t n = p && cb >= 0 ? ::write(fd, p, static_cast<size_t>(cb)) : -1;
    if (n < 0)
        KIVO_LOG_BARE(LOG_ERR, "KIVOLogWriteByte(): write() error!, input count is [%d]", cb);
    return static_cast<int>(n);
}
