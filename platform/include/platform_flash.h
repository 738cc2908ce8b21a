/* MTD flash partitions: the standard MTD requests and the two requests of the
 * maker's flash driver (move or resize a partition, rewrite one entry of the
 * boot loader's image directory). The device build issues them on the real
 * /dev/mtdN with their kernel numbers; the sim build emulates them on the
 * device root's /dev/mtdN over one simulated flash (see "Sim build" below).
 *
 * Every function returns -1 with errno set on failure. The descriptor is the
 * one PlatformFlashOpen returned; it is no plain file descriptor in the sim
 * build, so it must not be handed to read(2) or close(2). */
#ifndef PLATFORM_FLASH_H
#define PLATFORM_FLASH_H

#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* MEMGETINFO's record, laid out as the kernel's mtd_info_user (32 bytes). */
typedef struct _tag_KIVOMTD_INFO {
    uint8_t type;
    uint32_t flags;
    uint32_t size;      /* bytes of the partition */
    uint32_t erasesize; /* bytes of one erase block */
    uint32_t writesize;
    uint32_t oobsize;
    uint64_t padding;
} KIVOMTD_INFO, *PKIVOMTD_INFO;

/* The erase and lock region of MEMERASE, MEMLOCK and MEMUNLOCK, offsets
 * within the partition. */
typedef struct _tag_KIVOMTD_REGION {
    uint32_t start;
    uint32_t length;
} KIVOMTD_REGION, *PKIVOMTD_REGION;

/* Argument of the move/resize request: the partition's new extent as flash
 * addresses. */
typedef struct _tag_KIVOMTD_EXTENT {
    uint32_t start;
    uint32_t size;
} KIVOMTD_EXTENT, *PKIVOMTD_EXTENT;

/* Argument of the directory-entry request: the driver finds the entry named
 * name and replaces its flash base, size and data length. */
typedef struct _tag_KIVOMTD_FIS_ENTRY {
    char name[16]; /* at most 15 characters, NUL-terminated, the rest zero */
    uint32_t start;
    uint32_t size;
    uint32_t datalen;
} KIVOMTD_FIS_ENTRY, *PKIVOMTD_FIS_ENTRY;

/* Request numbers of the board (32-bit PowerPC, where _IOC_READ is 2 and
 * _IOC_WRITE is 4): MEMGETINFO 0x40204D01, MEMERASE 0x80084D02, MEMLOCK
 * 0x80084D05, MEMUNLOCK 0x80084D06, move/resize 0x80084D16, directory entry
 * 0x801C4D17. They are spelt with the kernel's macros so that the board's own
 * encoding gives them; a host compiler encodes other values. */
#define KIVOMTD_IOC_MAGIC 'M'
#define KIVOMTD_MEMGETINFO _IOR(KIVOMTD_IOC_MAGIC, 1, KIVOMTD_INFO)
#define KIVOMTD_MEMERASE _IOW(KIVOMTD_IOC_MAGIC, 2, KIVOMTD_REGION)
#define KIVOMTD_MEMLOCK _IOW(KIVOMTD_IOC_MAGIC, 5, KIVOMTD_REGION)
#define KIVOMTD_MEMUNLOCK _IOW(KIVOMTD_IOC_MAGIC, 6, KIVOMTD_REGION)
#define KIVOMTD_SET_EXTENT _IOW(KIVOMTD_IOC_MAGIC, 22, KIVOMTD_EXTENT)
#define KIVOMTD_SET_FIS_ENTRY _IOW(KIVOMTD_IOC_MAGIC, 23, KIVOMTD_FIS_ENTRY)

/* The fixed-block driver: one device, "/dev/mtd0", that the driver divides
 * into eight partitions "/dev/mtd0" to "/dev/mtd7" laid one after the other
 * from offset 0, in units of 16384 bytes. Its answer to the partition-list
 * request: one pair per partition, in host order. */
#define KIVOMTD_FIXED_PARTS 8
typedef struct _tag_KIVOMTD_FIXED_PART {
    uint32_t size;    /* bytes of the partition */
    uint32_t datalen; /* bytes of data the driver records for it */
} KIVOMTD_FIXED_PART, *PKIVOMTD_FIXED_PART;

/* Request numbers of the board: partition list 0x40044D1A, unit total
 * 0x80044D18, new partition list 0x80044D19. The driver encodes a size of 4
 * bytes in all three, whatever it reads or writes: the list requests take a
 * pointer to the whole list (64 bytes, eight 32-bit counts), the unit total
 * takes the number itself. */
#define KIVOMTD_FIXED_GET_PARTS _IOR(KIVOMTD_IOC_MAGIC, 26, uint32_t)
#define KIVOMTD_FIXED_SET_UNITS _IOW(KIVOMTD_IOC_MAGIC, 24, uint32_t)
#define KIVOMTD_FIXED_SET_PARTS _IOW(KIVOMTD_IOC_MAGIC, 25, uint32_t)

/* Opens a partition device; oflags as for open(2) (O_RDONLY, O_WRONLY, O_RDWR).
 * Returns a descriptor for the calls below. */
int PlatformFlashOpen(const char *szDevice, int oflags);
int PlatformFlashClose(int fd);
/* Sequential reads and writes from the current position, as read(2)/write(2). */
ssize_t PlatformFlashRead(int fd, void *pBuf, size_t cb);
ssize_t PlatformFlashWrite(int fd, const void *pBuf, size_t cb);

int PlatformFlashGetInfo(int fd, KIVOMTD_INFO *pInfo);
int PlatformFlashErase(int fd, const KIVOMTD_REGION *pRegion);
int PlatformFlashLock(int fd, const KIVOMTD_REGION *pRegion);
int PlatformFlashUnlock(int fd, const KIVOMTD_REGION *pRegion);
/* The maker's driver: gives the partition a new extent (later opens of the
 * device see it). */
int PlatformFlashSetExtent(int fd, const KIVOMTD_EXTENT *pExtent);
/* The maker's driver: rewrites the named entry of the image directory held by
 * the device fd was opened on. */
int PlatformFlashSetFISEntry(int fd, const KIVOMTD_FIS_ENTRY *pEntry);

/* The fixed-block driver, on the descriptor of "/dev/mtd0": the eight
 * partitions as the driver lists them; the number of units the device is
 * divided into; the unit count of each of the eight partitions (later opens
 * of "/dev/mtdN" see the new extents). */
int PlatformFlashGetFixedParts(int fd, KIVOMTD_FIXED_PART aParts[KIVOMTD_FIXED_PARTS]);
int PlatformFlashSetUnitTotal(int fd, uint32_t units);
int PlatformFlashSetFixedParts(int fd, const uint32_t aUnits[KIVOMTD_FIXED_PARTS]);

/* Sim build. The simulated flash is one image behind all partitions:
 *   PLATFORM_SIM_FLASH_DIR "/layout"  the flash (base address, size, erase-
 *                                     block size), every partition's extent
 *                                     and the locked regions, as text
 *   PLATFORM_SIM_FLASH_DIR "/flash"   bytes of the flash outside the windows
 *   /dev/mtdN                         regular files: the windows of the
 *                                     partitions, what dd and cksum read
 * A write through one window reaches every window that covers the same
 * flash; a window written from outside (dd) is taken in at the next open.
 * Erase fills 0xFF and a write only clears bits (it ANDs with what the flash
 * holds), as on NOR flash; erase and write fail with EROFS on a locked
 * region; the move/resize request fails with EINVAL outside the flash or off
 * erase-block bounds; the directory-entry request fails with ENOENT for an
 * unknown name.
 * A fixed-block flash (layout line "fixed UNITS") answers the three fixed-
 * block requests on "/dev/mtd0" (other flashes and devices: ENOTTY): the
 * list from its windows and their data lengths, or, when the file
 * PLATFORM_SIM_FLASH_ANSWER exists, its bytes as they are (at most 64; a
 * shorter file leaves the rest of the caller's list as it was); a unit
 * total beyond the flash, a partition of 0 units or units beyond the total
 * fail with EINVAL. A new list moves every window and keeps each data
 * length, cut to its new size; writes to "/dev/mtd0" reach partition 0 only.
 * tools/devsim/flash_image.h builds such a flash. Faults: platform_fault.h. */
#define PLATFORM_SIM_FLASH_DIR "/.devsim/flash"
#define PLATFORM_SIM_FLASH_ANSWER PLATFORM_SIM_FLASH_DIR "/fixed-answer"

#ifdef __cplusplus
}
#endif
#endif
