/*
 * Asks the md driver for the array info. RequestFailed reads errno, so nothing may come between
 * the two calls.
 */
#include <cerrno>

#include "../util/internal.h"
#include "internal.h"
#include "kvlib_error.h"
#include "platform_md.h"

extern "C" int KIVORaidIoctlInfo(int fd, mdu_array_info_t *pArray)
{
    if (!pArray) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (PlatformMdArrayInfo(fd, pArray) == 0)
        return 0;
    return kivo::storage::raid::RequestFailed("raid status");
}
