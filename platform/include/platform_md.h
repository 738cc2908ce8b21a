/* md arrays: the standard array-information and size requests and the
 * maker's md driver's two requests (array state, resync progress). The
 * device build issues all four; the sim build passes the standard ones to a
 * real md device and answers the maker's from its sysfs folder. */
#ifndef PLATFORM_MD_H
#define PLATFORM_MD_H

#include <linux/raid/md_u.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The driver's answer to the resync-progress request (24 bytes). */
typedef struct _tag_PLATFORM_MD_SYNC {
    unsigned long long running; /* non-zero while a resync runs */
    unsigned long long done;
    unsigned long long total;
} PLATFORM_MD_SYNC;

/* Each: 0, or -1 with errno (ENODEV: no array runs on the device). */
int PlatformMdArrayInfo(int fd, mdu_array_info_t *pInfo);
int PlatformMdSize(int fd, unsigned long long *pullBytes);
/* The driver's array state: 0 normal, 1 degraded, 2 crashed. */
int PlatformMdArrayState(int fd, int *pState);
int PlatformMdSyncProgress(int fd, PLATFORM_MD_SYNC *pSync);

/* The sim build. A real md block device: information and size from the
 * kernel; the state from md/array_state and md/degraded (a broken, failed or
 * inactive array is crashed); the progress from md/sync_action and
 * md/sync_completed ("done / total" sectors).
 * A /dev/mdN that is a regular file answers from its own lines, for tests:
 *   array=none               every request fails with ENODEV
 *   major_version=N, minor_version=N, level=N, size=N (KiB), raid_disks=N,
 *   active_disks=N, spare_disks=N        the information request
 *   bytes=N                  the size request
 *   state=N                  the driver's array state
 *   sync=RUNNING DONE TOTAL  the resync progress
 *   fail=info|size|state|sync            that request fails with EIO */

#ifdef __cplusplus
}
#endif
#endif
