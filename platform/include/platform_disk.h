/* Requests to a disk's own firmware: the ATA, SCSI-passed ATA and
 * system-on-chip SATA driver requests. The device build issues them with
 * their kernel numbers; the sim build answers from the simulated disk. */
#ifndef PLATFORM_DISK_H
#define PLATFORM_DISK_H

#ifdef __cplusplus
extern "C" {
#endif

#define PLATFORM_HDIO_DRIVE_CMD           0x031f
#define PLATFORM_HDIO_GET_IDENTITY        0x030d
#define PLATFORM_SG_IO                    0x2285
#define PLATFORM_SCSI_IOCTL_SEND_COMMAND  1

/* Issues request on fd with arg laid out as the kernel defines it (arg may be
 * NULL where the request allows). 0 on success; -1 with errno set. */
int PlatformDiskRequest(int fd, unsigned long request, void *arg);

/* The sim build: a disk is known by the name of the file the descriptor was
 * opened from (/dev/sda gives "sda"), and its folder
 * PLATFORM_SIM_DISK_DIR "/<name>/" holds
 *   identify       512 bytes answered to identify device, and to
 *                  HDIO_GET_IDENTITY; bit 15 of word 0 marks a packet device
 *   pidentify      512 bytes answered to identify packet device
 *   smart_values, smart_thresholds, smart_log6
 *                  512 bytes each, answered to the SMART reads
 *   smart_off      while present, SMART reads fail (EIO); the enable command
 *                  removes it
 *   power_mode     one byte answered to check power mode (default 0xFF)
 *   fail           one request name a line ("HDIO_DRIVE_CMD", "SG_IO",
 *                  "SCSI_IOCTL_SEND_COMMAND", "HDIO_GET_IDENTITY") that fails
 *                  with EIO; "probe" makes the request without data fail with
 *                  EINVAL
 *   commands       appended by every request: the request name, a blank and
 *                  the command block (sent bytes only) in hex, one a line.
 * A missing answer file fails the request with EIO; a disk without a folder
 * fails every request with ENOTTY, as a disk that is no ATA device would. */
#define PLATFORM_SIM_DISK_DIR "/.devsim/sim/disk"

#ifdef __cplusplus
}
#endif
#endif
