// The first sector of a USB disk as any bytes (then the marker sector, then
// the first partition, when the input is longer): the backup test answers 0
// or -1, answers 0 only for a table of the backup layout, and reports only
// file-system ids it knows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "fuzz/driver/setup.h"
#include "kivo_disk.h"
#include "kivo_usb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr const char* kDisk = "/dev/sdq";
    const int fd = ::open(kDisk, O_RDWR | O_CREAT | O_TRUNC, 0644);
    fuzz::Need(fd >= 0, "open the disk");
    const size_t first = std::min<size_t>(size, 512), marker = std::min<size_t>(size - first, 512);
    fuzz::Need(::pwrite(fd, data, first, 0) == static_cast<ssize_t>(first) &&
                   ::pwrite(fd, data + first, marker, static_cast<off_t>(KIVO_USB_BKP_SECTOR) * 512) ==
                       static_cast<ssize_t>(marker) &&
                   ::ftruncate(fd, static_cast<off_t>(KIVO_USB_BKP_SECTOR + 1) * 512) == 0 && ::close(fd) == 0,
               "write the disk");
    // Whose super block a Linux-type table sends the test to.
    fuzz::Write("/dev/sdq1", {reinterpret_cast<const char*>(data) + first + marker, size - first - marker});
    unsigned char buf[512];
    int fsId = 99;
    const int r = KIVOUSBBkpIsDevBkpDisk(kDisk, buf, &fsId);
    if (r != 0 && r != -1)
        std::abort();
    if (fsId != 99 && (fsId < -1 || fsId > 4))
        std::abort();
    if (r == 0) {
        const bool layout = size >= 512 && data[510] == 0x55 && data[511] == 0xAA &&
                            (data[450] == 0x07 || data[450] == 0x0B || data[450] == 0x83) && data[454] == 0xC1 &&
                            data[455] == 0x3E && data[456] == 0 && data[457] == 0;
        if (!layout || fsId == 99)
            std::abort();
    }
    return 0;
}
