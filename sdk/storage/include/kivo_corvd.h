/* The hardware-control daemon, reached through its pid file. */
#ifndef KIVO_CORVD_H
#define KIVO_CORVD_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_CORVD_PID "/var/run/corvd.pid"

/* Sends the signal to the daemon when its pid file names one; 0, or -1
 * when kill fails. A daemon that is not running is no error. */
int KIVOCorvdSignal(int sig);

#ifdef __cplusplus
}
#endif
#endif
