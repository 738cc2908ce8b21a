/*
 * Makes sure a log starts with the magic. If it does, 4 is returned and the positions are left
 * alone; otherwise the magic and an empty ring are written and 12 is returned, the bytes of all
 * three fields.
 */
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

extern "C" int KIVOLogHeaderCheck(int fd)
{
    char magic[4];
    if (ReadAt(fd, 0, magic, 4) && std::memcmp(magic, KIVO_LOG_MAGIC, 4) == 0)
        return 4;
    unsigned char field[4];
    if (!WriteAt(fd, 0, KIVO_LOG_MAGIC, 4)) {
        KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c: line 99");
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    // One encoded value serves both fields, because equal head and tail mean an empty ring.
    Store32(field, KIVO_LOG_HEADER_SIZE);
    if (!WriteAt(fd, kOffHead, field, 4)) {
        KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c: line 104");
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    if (!WriteAt(fd, kOffTail, field, 4)) {
        KIVO_LOG_BARE(LOG_ERR, "sdk/kivolog1.c: line 110");
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 12;
}
