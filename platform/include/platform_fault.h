/* The fault plan of the simulated device: lets a test make the simulated
 * flash fail where it wants, so that retries and rollback can be exercised.
 * Only the sim build has it (platform/sim); the device build has no plan.
 *
 * The plan is a text file, one directive a line ("#" starts a comment):
 *   fail KIND DEVICE N [COUNT]   the Nth KIND event on DEVICE (counted from 1)
 *                                and the COUNT-1 after it fail with EIO;
 *                                COUNT 0 fails every one from the Nth on
 *   flip DEVICE N [OFFSET]       after the Nth write to DEVICE, the byte at
 *                                OFFSET within what it wrote is inverted
 *                                (the write itself reports success)
 *   kill BYTES                   the process is killed (SIGKILL) once BYTES
 *                                bytes have been written to the flash in all;
 *                                the bytes before that point reach the flash
 *   trace                        every counted event is appended to the
 *                                trace file
 * KIND is open, read, write, erase, info, lock (lock and unlock) or driver
 * (the maker's driver requests); DEVICE is a path such as /dev/mtd3, or "*".
 * Counters belong to the process and restart when the plan is reloaded. Each
 * fault that fires is appended to the fired file as
 * "KIND DEVICE N" (flip: "flip DEVICE N", kill: "kill BYTES"). */
#ifndef PLATFORM_FAULT_H
#define PLATFORM_FAULT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLATFORM_FAULT_PLAN "/.devsim/flash/faults"
#define PLATFORM_FAULT_FIRED "/.devsim/flash/faults.fired"
#define PLATFORM_FAULT_TRACE "/.devsim/flash/faults.trace"

typedef enum _tag_PLATFORM_FAULT_KIND {
    PLATFORM_FAULT_OPEN = 0,
    PLATFORM_FAULT_READ,
    PLATFORM_FAULT_WRITE,
    PLATFORM_FAULT_ERASE,
    PLATFORM_FAULT_INFO,
    PLATFORM_FAULT_LOCK,
    PLATFORM_FAULT_DRIVER,
    PLATFORM_FAULT_KIND_COUNT
} PLATFORM_FAULT_KIND;

/* Name of a kind as the plan spells it; NULL for an unknown kind. */
const char *PlatformFaultKindName(int kind);

/* Counts one event of kind on szDevice. 0: go on; otherwise the errno value
 * the event must fail with. */
int PlatformFaultEvent(const char *szDevice, int kind);

/* Before a write of cb bytes to szDevice: how many of them may reach the
 * flash before the process is to be killed (cb when no kill is due). */
size_t PlatformFaultWriteAllowance(size_t cb);

/* After a write of cb bytes (pBuf is the caller's data) that is the next
 * counted write to szDevice: 0, or 1 with *pOffset set to the byte within
 * the written range that the plan inverts. Call PlatformFaultEvent for the
 * write first; this only looks at its count. */
int PlatformFaultFlip(const char *szDevice, size_t cb, size_t *pOffset);

/* Called once the allowance of PlatformFaultWriteAllowance has been written:
 * kills the process when the plan's byte budget is spent. */
void PlatformFaultAfterWrite(size_t cbWritten);

/* Reads the plan again and restarts every counter. Without this call the
 * plan is read on first use and again at an open event when its file
 * changed (size, inode or modification time). */
void PlatformFaultReload(void);

#ifdef __cplusplus
}
#endif
#endif
