/*
 * Stores the tail as 4 bytes at kOffTail, returning 4 on success and -1 on failure.
 */
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

extern "C" int KIVOLogTailSet(int fd, int tail)
{
    unsigned char b[4];
    Store32(b, static_cast<uint32_t>(tail));
    // The fsync comes first so that data written earlier through fd reaches the disk before the
    // new tail does.
    if (::fsync(fd) != 0 || !WriteAt(fd, kOffTail, b, 4)) {
        KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c: line 138");
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 4;
}
