/* The built-in services whose data lie in a folder of a data volume, and
 * their fixed links under "/var/services". */
#ifndef KIVO_SERVICE_LINK_H
#define KIVO_SERVICE_LINK_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZD_SERVICES_LINKS "/var/services"

#define KIVO_SERVICE_ID_WEB          1
#define KIVO_SERVICE_ID_PHOTO        2
#define KIVO_SERVICE_ID_NETBACKUP    3
#define KIVO_SERVICE_ID_DOWNLOAD     4
#define KIVO_SERVICE_ID_VIDEO        5
#define KIVO_SERVICE_ID_MUSIC        6
#define KIVO_SERVICE_ID_MYSQL        7
#define KIVO_SERVICE_ID_SPOOL        8
#define KIVO_SERVICE_ID_SURVEILLANCE 9
#define KIVO_SERVICE_ID_HOMES        10
#define KIVO_SERVICE_ID_PGSQL        11
#define KIVO_SERVICE_ID_MAX          11

/* Share kinds: where the data folder lies below the volume. */
#define KIVO_SERVICE_SHARE_HIDDEN    0   /* "@%s" */
#define KIVO_SERVICE_SHARE_SHARE     1   /* "%s" */
#define KIVO_SERVICE_SHARE_DATABASE  2   /* "@database/%s" */

typedef struct _tag_KIVOSERVICEINFO {
    int id;
    int linked;              /* 1: the link exists and points to a directory */
    char szName[52];         /* service name, also its folder name */
    char szLink[52];         /* path of the service link */
    char szEnableKey[52];    /* key of /etc/kivoinfo.conf switching it on */
    char szLinkTarget[52];   /* what the link points to */
    char szVolume[52];       /* volume of the link target */
    char szShareName[128];   /* data folder below the volume */
    int supported;           /* 1 when the model supports the service */
    int shareKind;           /* KIVO_SERVICE_SHARE_* */
    int flag;
    int volumeSources;       /* volume kinds that may hold the data; 0 counts as 1 */
    int excludedFs;          /* file-system type ids that may not hold it */
    int onExternalDisk;      /* 1 on a USB or eSATA volume */
} KIVOSERVICEINFO, *PKIVOSERVICEINFO;

/* 1 linked to a directory, 0 no link or no directory, -1 error. */
int KIVOServiceSettingGet(int id, KIVOSERVICEINFO *pInfo);
/* Reads the link: 1, 0 or -1 as above; fills its target and volume. */
int KIVOServiceVolumeGetByLink(const char *szLink, char *szTarget, int cbTarget, char *szVolume,
                               int cbVolume);
/* (Re)creates the service's link to szTarget. 0 / -1. */
int KIVOServiceLinkSet(int id, const char *szTarget);
/* Removes the service's link. 0 / -1. */
int KIVOServiceLinkRemove(int id);
/* The id of the supported service whose share that is, else 0. */
int KIVOServiceIdGet(const char *szShareName);
/* Follows a share rename into the links. 0; -1 for a missing argument. */
int KIVOServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath);

#ifdef __cplusplus
}
#endif
#endif
