/*
 * Tells whether an array runs on an md device: 1 for yes, 0 for no, -1 when the device cannot be
 * opened or queried.
 */
#include <fcntl.h>

#include "../util/internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_raid.h"
#include "kvlib_error.h"

extern "C" int KIVORaidIsDetected(const char *szMdPath)
{
    if (!szMdPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFd fd(::open(szMdPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        KIVO_LOG(LOG_ERR, "Failed to open %s, errno=%m", szMdPath);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    mdu_array_info_t info;
    if (KIVORaidIoctlInfo(fd.get(), &info) == 0)
        return 1;
    // KIVORaidIoctlInfo records this code when the driver reports ENODEV.
    if (KVLIBCErrGet() == ERR_NO_RECORD)
        return 0;
    KIVO_LOG(LOG_ERR, "Failed to ioctl %s, errno=0X%X", szMdPath, KVLIBCErrGet());
    return -1;
}
