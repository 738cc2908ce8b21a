/*
 * Asks the md driver for the array size, after zeroing *pullBytes so that a caller's old value
 * never survives a failed request.
 */
#include <cerrno>

#include "../util/internal.h"
#include "internal.h"
#include "kvlib_error.h"
#include "platform_md.h"

extern "C" int KIVORaidIoctlSize(int fd, unsigned long long *pullBytes)
{
    if (!pullBytes) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *pullBytes = 0;
    if (PlatformMdSize(fd, pullBytes) == 0)
        return 0;
    return kivo::storage::raid::RequestFailed("raid status");
}
