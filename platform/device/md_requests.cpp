/*
 * Issues md requests on a caller's descriptor through ioctl and folds every result to 0 or -1,
 * with errno left as the kernel set it.
 */
#include <cstddef>
#include <cstdint>
#include <linux/fs.h>
#include <linux/major.h>
#include <sys/ioctl.h>

#include "platform_md.h"

namespace {

// The maker's md driver: 0x40040961 and 0x40180960 on the board.
constexpr unsigned long kMdArrayState = _IOR(MD_MAJOR, 0x61, int32_t);
constexpr unsigned long kMdSyncProgress = _IOR(MD_MAJOR, 0x60, PLATFORM_MD_SYNC);
// The struct size is part of the request number (24 is the 0x18 in 0x40180960), so a changed
// layout would issue a different request.
static_assert(sizeof(PLATFORM_MD_SYNC) == 24);

}  // namespace

extern "C" int PlatformMdArrayInfo(int fd, mdu_array_info_t *pInfo)
{
    return ::ioctl(fd, GET_ARRAY_INFO, pInfo) == 0 ? 0 : -1;
}

extern "C" int PlatformMdSize(int fd, unsigned long long *pullBytes)
{
    // Read into a local first, so a failed request leaves the caller's value untouched.
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0)
        return -1;
    *pullBytes = bytes;
    return 0;
}

extern "C" int PlatformMdArrayState(int fd, int *pState)
{
    int32_t state = 0;
    if (::ioctl(fd, kMdArrayState, &state) != 0)
        return -1;
    *pState = state;
    return 0;
}

extern "C" int PlatformMdSyncProgress(int fd, PLATFORM_MD_SYNC *pSync)
{
    return ::ioctl(fd, kMdSyncProgress, pSync) == 0 ? 0 : -1;
}
