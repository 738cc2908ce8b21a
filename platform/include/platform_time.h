/* The kernel's time zone. Host-wide on a real kernel, so the sim build only
 * records the request in the device root. */
#ifndef PLATFORM_TIME_H
#define PLATFORM_TIME_H

#ifdef __cplusplus
extern "C" {
#endif

/* Where the sim build records the last request: "minuteswest dsttime\n". */
#define PLATFORM_SIM_KERNEL_TZ "/.devsim/sim/kernel_tz"

/* Sets the kernel's time zone without touching the clock. 0, or -1 with errno. */
int PlatformSetKernelTimeZone(int minutesWest, int dstTime);

#ifdef __cplusplus
}
#endif
#endif
