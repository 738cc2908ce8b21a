/* The DOS attributes (archive, hidden, system) that the device's kernel
 * keeps for files on the data volumes: fcntl commands on an open file, the
 * flag system call on a path, and the attribute word of the file status.
 * The device build issues the kernel's calls; the sim build keeps the word
 * in the user extended attribute PLATFORM_SIM_DOSATTR_XATTR of the file
 * (decimal text), which tests read back. */
#ifndef PLATFORM_DOSATTR_H
#define PLATFORM_DOSATTR_H

#ifdef __cplusplus
extern "C" {
#endif

#define PLATFORM_DOS_ARCHIVE 0x2
#define PLATFORM_DOS_HIDDEN  0x4
#define PLATFORM_DOS_SYSTEM  0x8

/* fcntl commands. */
#define PLATFORM_F_CLRSMB_ARCHIVE 15
#define PLATFORM_F_SETSMB_ARCHIVE 16
#define PLATFORM_F_SETSMB_HIDDEN  17
#define PLATFORM_F_SETSMB_SYSTEM  18

/* The flag system call and its operations on the hidden attribute. */
#define PLATFORM_SYS_FLAG         403
#define PLATFORM_FLAG_HIDDEN      17
#define PLATFORM_FLAG_NOT_HIDDEN  20

/* The system call setting a path's creation time. */
#define PLATFORM_SYS_CRTIME       402

#define PLATFORM_SIM_DOSATTR_XATTR "user.kivo.dosattr"
/* The sim build's creation time: decimal seconds in this user attribute. */
#define PLATFORM_SIM_CRTIME_XATTR  "user.kivo.crtime"

/* 0, or -1 with errno. */
int PlatformDosAttrFcntl(int fd, int cmd);
int PlatformDosAttrFlagCall(const char *szPath, int op);
/* The attribute word of the file's status (links not followed). */
int PlatformDosAttrGet(const char *szPath, unsigned int *pAttrs);
/* The creation time of an open file or folder (0 when it has none), and
 * setting it. 0, or -1 with errno. */
int PlatformCreateTimeGet(int fd, unsigned int *pTime);
int PlatformCreateTimeSet(int fd, unsigned int time);

#ifdef __cplusplus
}
#endif
#endif
