/*
 * Tells ext4 from ext3 by reading the super block straight from the device, so the volume need not
 * be mounted. Failures and other file systems both give -1.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "../util/internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_fs.h"

extern "C" int KIVOFSGetExtTypeByDev(const char *szDevPath)
{
    if (!szDevPath) {
        KIVO_LOG(LOG_ERR, "bad parameter");
        return -1;
    }
    kivo::UniqueFd fd(::open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        KIVO_LOG(LOG_ERR, "open failed: [%s], msg:%s", szDevPath, std::strerror(errno));
        return -1;
    }
    // The ext super block starts 1024 bytes into the device, whatever the block size.
    if (::lseek(fd.get(), 1024, SEEK_SET) != 1024) {
        KIVO_LOG(LOG_ERR, "lseek failed, msg:%s", std::strerror(errno));
        return -1;
    }
    unsigned char sb[256];
    if (::read(fd.get(), sb, sizeof sb) != static_cast<ssize_t>(sizeof sb)) {
        KIVO_LOG(LOG_ERR, "read failed, msg:%s", std::strerror(errno));
        return -1;
    }
    // The super block is little-endian on every host.
    const unsigned magic = sb[56] | (sb[57] << 8);
    if (magic != 0xEF53)
        return -1;
    const unsigned long incompat = static_cast<unsigned long>(sb[96]) | (static_cast<unsigned long>(sb[97]) << 8) |
                                   (static_cast<unsigned long>(sb[98]) << 16) | (static_cast<unsigned long>(sb[99]) << 24);
    // This one bit decides: 0x0242 contains it and gives FS_TYPE_EXT4, while 0x0006 does not and
    // gives FS_TYPE_EXT3.
    return (incompat & 0x40) ? FS_TYPE_EXT4 : FS_TYPE_EXT3;
}
