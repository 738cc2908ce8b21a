/* The board's hardware-control device "/dev/kivobios". The device build
 * opens it and issues its requests; the sim build opens the same path (a
 * plain file in the device root) and answers each command from its lines
 * "COMMAND VALUE", and the share-map question from a line "sharemap VALUE".
 * Without the file the open fails, as on a board without the driver. */
#ifndef PLATFORM_BIOS_H
#define PLATFORM_BIOS_H

#ifdef __cplusplus
extern "C" {
#endif

#define PLATFORM_BIOS_DEVICE "/dev/kivobios"

/* Request 'K' 23, read-write, 8 bytes: the driver fills value for command. */
#define PLATFORM_BIOS_REQ_COMMAND 0xC0084B17u

/* Request 'K' 41, 4 bytes: the driver sets the int non-zero when the board
 * supports the NFS export map. */
#define PLATFORM_BIOS_REQ_NFS_SHARE_MAP 0x40044B29u

typedef struct _tag_PLATFORMBIOSCMD {
    int command;
    int value;
} PLATFORMBIOSCMD;

/* A descriptor open read-write, or -1 with errno. */
int PlatformBiosOpen(void);
/* ioctl(fd, request, arg): its result, -1 with errno. */
int PlatformBiosRequest(int fd, unsigned long request, void *arg);

#ifdef __cplusplus
}
#endif
#endif
