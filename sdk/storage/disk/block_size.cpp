/*
 * Reads the size of a block device from the kernel and completes device names to full paths.
 * BlockDeviceBytes returns 1 with the size, 0 when there is no device, and -1 on error; *pBytes is
 * written only with 1.
 */
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"

namespace kivo::storage {

int BlockDeviceBytes(const char* szPath, unsigned long long* pBytes)
{
    UniqueFd fd(::open(szPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // ENXIO means that the node exists but has no device behind it, which is not logged as an
        // error.
        if (errno == ENXIO)
            return 0;
        KIVO_LOG(LOG_ERR, "Failed to open %s, errno=%m", szPath);
        return -1;
    }
    unsigned long long bytes = 0;
    if (::ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to ioctl %s, errno=%m", szPath);
        return -1;
    }
    *pBytes = bytes;
    return 1;
}

// "sda" becomes "/dev/sda"; a path that already starts with "/dev/" is returned unchanged.
std::string WithDevPrefix(std::string_view dev)
{
    if (StartsWith(dev, "/dev/"))
        return std::string(dev);
    return "/dev/" + std::string(dev);
}

}  // namespace kivo::storage
