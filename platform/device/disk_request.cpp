#include <linux/hdreg.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include "platform_disk.h"

// Compares the header's own request numbers with the kernel's at compile time, so a mismatch stops
// the build.
static_assert(PLATFORM_HDIO_DRIVE_CMD == HDIO_DRIVE_CMD && PLATFORM_HDIO_GET_IDENTITY == HDIO_GET_IDENTITY &&
                  PLATFORM_SG_IO == SG_IO && PLATFORM_SCSI_IOCTL_SEND_COMMAND == SCSI_IOCTL_SEND_COMMAND,
              "the kernel's disk request numbers");

// Only 0 counts as success; a positive ioctl result becomes -1 too.
extern "C" int PlatformDiskRequest(int fd, unsigned long request, void *arg)
{
    return ::ioctl(fd, request, arg) == 0 ? 0 : -1;
}
