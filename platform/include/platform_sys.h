/* The maker's kernel extensions reached by system call number. The device
 * build issues the calls; the sim build answers as the simulated device is
 * configured (see tools/devsim/README.md), by default as a kernel without
 * the extension would (ENOSYS). */
#ifndef PLATFORM_SYS_H
#define PLATFORM_SYS_H

#ifdef __cplusplus
extern "C" {
#endif

#define PLATFORM_SYS_MTD_BUFFER 405 /* 1 allocates the flash driver's buffer, 0 frees it */

/* 0 on success; otherwise -1 with errno set. */
int PlatformMtdBufferCall(int alloc);

/* Where the sim build reads the answer of a call: one line, "0" for success
 * or an errno name or number (e.g. "ENOSYS", "12"). */
#define PLATFORM_SIM_SYSCALL_DIR "/.devsim/sim/syscall"

#ifdef __cplusplus
}
#endif
#endif
