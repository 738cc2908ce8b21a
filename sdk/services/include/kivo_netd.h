/* The network daemons that run outside this library: the PPPoE client and its
 * account, the dynamic-DNS daemon, and the FTP daemon's switch. */
#ifndef KIVO_NETD_H
#define KIVO_NETD_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_KIVOPPPOECONF {
    char szInterface[16];  /* "ETH" of /etc/ppp/pppoe.conf */
    char szUser[256];      /* "USER" */
    char szPassword[32];   /* from /etc/ppp/pap-secrets */
} KIVOPPPOECONF, *PKIVOPPPOECONF;

/* 1 connected, 0 not, -1 error; with bFix an enabled setting without a
 * running client is switched off. */
int KIVOPPPoEIsConnected(int bFix);
/* op 1 on, 0 off: 0, 19 (the start script's status 19) or -1. */
int KIVOPPPoEEnable(int op);
int KIVOPPPoEConfGet(PKIVOPPPOECONF pConf);
int KIVOPPPoEConfSet(PKIVOPPPOECONF pConf);

#define KIVO_DDNS_STOP    1
#define KIVO_DDNS_START   2
#define KIVO_DDNS_RESTART 3
#define KIVO_DDNS_RELOAD  4
/* 1 done, 0 the daemon is not running (stop, reload), -1 failed. */
int KIVOServiceDDNSDaemonAction(int action);

/* op 1 on, 0 off: stores "runftpd" and runs the FTP start script. */
int KIVOServiceFTPSet(int op);
/* 1 enabled and running, 0 not, -1 error. */
int KIVOServiceFTPIsRunning(void);

#ifdef __cplusplus
}
#endif
#endif
