/*
 * Measures a block device in 512-byte sectors, and returns 0 when it cannot be opened or measured.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "kivo_cxx/raii.h"
#include "kivo_snapshot_origin.h"

extern "C" long long KIVOSpaceSnapshotOriginDevSizeGet(const char* szDevPath)
{
    if (!szDevPath)
        return 0;
    kivo::UniqueFd fd(::open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return 0;
    unsigned long long bytes = 0;
    // 1048576 bytes give 2048 sectors. A failed or zero answer falls through to the older request,
    // which already counts in sectors.
    if (::ioctl(fd.get(), BLKGETSIZE64, &bytes) == 0 && bytes != 0)
        return static_cast<long long>(bytes / 512);
    unsigned long sectors = 0;
    if (::ioctl(fd.get(), BLKGETSIZE, &sectors) == 0)
        return static_cast<long long>(sectors);
    return 0;
}
