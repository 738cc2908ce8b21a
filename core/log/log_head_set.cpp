/*
 * Stores the head in the header and syncs the file before reporting success, which is 4, the
 * number of bytes written.
 */
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

extern "C" int KIVOLogHeadSet(int fd, int head)
{
    unsigned char b[4];
    Store32(b, static_cast<uint32_t>(head));
    if (!WriteAt(fd, kOffHead, b, 4) || ::fsync(fd) != 0) {
        KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c: line 160");
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 4;
}
