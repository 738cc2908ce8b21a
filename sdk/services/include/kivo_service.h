/* Service control: stops, starts, restarts or reloads any set of the
 * device's daemons in a fixed order under the service lock. */
#ifndef KIVO_SERVICE_H
#define KIVO_SERVICE_H

#include "kivo_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZD_RC "/usr/kivo/etc/rc.d/"

/* Actions; other values act on nothing. */
#define KIVO_SERVICE_STOP    1
#define KIVO_SERVICE_START   2
#define KIVO_SERVICE_RESTART 3
#define KIVO_SERVICE_RELOAD  4

/* Request bits. */
typedef unsigned int KIVOSERVICEMASK;
#define KIVO_SERVICE_AFP          0x1u
#define KIVO_SERVICE_MEDIA        0x2u
#define KIVO_SERVICE_SMB          0x4u
#define KIVO_SERVICE_CRON         0x8u
#define KIVO_SERVICE_FTP          0x10u
#define KIVO_SERVICE_DATABASE     0x20u
#define KIVO_SERVICE_WEB_USER     0x40u
#define KIVO_SERVICE_THUMB        0x80u
#define KIVO_SERVICE_NETBKP       0x100u
#define KIVO_SERVICE_SPOOL        0x200u
#define KIVO_SERVICE_PRINT        0x400u
#define KIVO_SERVICE_DOWNLOAD     0x800u
#define KIVO_SERVICE_INDEX        0x1000u
#define KIVO_SERVICE_SURVEILLANCE 0x2000u
#define KIVO_SERVICE_FLV          0x4000u
#define KIVO_SERVICE_NFS          0x8000u
#define KIVO_SERVICE_RECOVERY     0x10000u
#define KIVO_SERVICE_MDNS         0x20000u
#define KIVO_SERVICE_RELAY        0x40000u
#define KIVO_SERVICE_LOG          0x80000u
#define KIVO_SERVICE_ISCSI        0x100000u
#define KIVO_SERVICE_WEBDAV       0x400000u
#define KIVO_SERVICE_DIR_CLIENT   0x800000u
#define KIVO_SERVICE_DIR_SERVER   0x2000000u
#define KIVO_SERVICE_SFTP         0x4000000u
#define KIVO_SERVICE_WEB_SYS      0x80000000u

/* Change flags of a network change, and the request bits each adds. */
#define KIVO_SERVICE_CHANGE_IP       0x1
#define KIVO_SERVICE_CHANGE_HOSTNAME 0x2
#define KIVO_SERVICE_CHANGE_MTU      0x4
#define KIVO_SERVICE_MASK_IP         0x160005u
#define KIVO_SERVICE_MASK_HOSTNAME   0x20005u
#define KIVO_SERVICE_MASK_MTU        0x7C7FD7FDu

/* The "service" plug-in event's record. */
typedef struct _tag_KIVOSERVICECHANGE {
    PLUGIN_COMMON_DATA common;
    int changeFlags;
    int action;
    int result;
} KIVOSERVICECHANGE, *PKIVOSERVICECHANGE;

/* The result word (bits of the daemons acted on, not the request bits), or
 * -1. Only the change flags of pChange are read. */
int KVLIBNetService(KIVOSERVICEMASK request, int action, KIVOSERVICECHANGE *pChange);
/* Reloads AFP, SMB, FTP, NFS and SFTP; the result word. */
int KIVOServiceFileServicesReload(void);
/* 1 when "runftpd" is yes. */
int KIVOServiceFTPIsEnabled(void);
/* SIGKILL to every process of that name until none is left. 0 / -1. */
int KIVOServiceKillByName(const char *szName);

#ifdef __cplusplus
}
#endif
#endif
