/* What the service control asks about the AFP service. */
#ifndef KIVO_AFP_SERVICE_H
#define KIVO_AFP_SERVICE_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_AFPD_CONF "/usr/kivo/etc/afpd.conf"
#define SZF_AFPD_PID  "/var/run/afpd.pid"

#define KIVO_AFP_TCP 0x1
#define KIVO_AFP_DDP 0x2

/* Transports the first line of afpd.conf enables (1 TCP, 2 DDP), or -1. */
int KIVOAFPQueryNetwork(void);
/* 1 when "runafp" is on and the daemon of the pid file lives, else 0. */
int KIVOAFPIsRunning(void);

#ifdef __cplusplus
}
#endif
#endif
