/* The built-in services that keep their data in a folder of a data volume,
 * reached through a fixed link under "/var/services". The table and the
 * share-name lookup sit here, beneath the share catalogue that asks whether a
 * share belongs to a supported service; the link operations stand above the
 * shares. */
#ifndef KIVO_SERVICE_TABLE_H
#define KIVO_SERVICE_TABLE_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZD_SERVICE_LINKS "/var/services"

/* Service ids. */
#define SERV_ID_WEB          1
#define SERV_ID_PHOTO        2
#define SERV_ID_NETBACKUP    3
#define SERV_ID_DOWNLOAD     4
#define SERV_ID_VIDEO        5
#define SERV_ID_MUSIC        6
#define SERV_ID_MYSQL        7
#define SERV_ID_SPOOL        8
#define SERV_ID_SURVEILLANCE 9
#define SERV_ID_HOMES        10
#define SERV_ID_PGSQL        11
#define SERV_ID_MAX          11

/* Share kinds: how the data folder is named below the volume. */
#define SERV_SHARE_HIDDEN    0   /* "@%s" */
#define SERV_SHARE_SHARE     1   /* "%s" */
#define SERV_SHARE_DATABASE  2   /* "@database/%s" */

typedef struct _tag_KIVOSERVICEINFO {
    int id;
    int linked;             /* the link exists and points to a directory */
    char szName[52];        /* service name, also its folder name */
    char szLink[52];        /* path of the service link */
    char szEnableKey[52];   /* key of "/etc/kivoinfo.conf" switching it on */
    char szLinkTarget[52];  /* what the link points to */
    char szVolume[52];      /* volume of the link target */
    char szShareName[128];  /* folder of the data below the volume */
    int supported;          /* the model supports the service */
    int shareKind;          /* SERV_SHARE_* */
    int flag;
    int volSources;         /* volume kinds that may hold the data (0 counts as 1) */
    int excludedFs;         /* file-system type bits that may not hold it */
    int onExternal;         /* the volume is a USB or eSATA volume */
} KIVOSERVICEINFO, *PKIVOSERVICEINFO;

/* The table row of the id copied into *pInfo, with its folder name formed and
 * "supported" read from the device defaults; the link fields stay empty.
 * 0, or -1 (0x0D00) for NULL or an id outside 1..11. */
int SERVICEIRowGet(int id, PKIVOSERVICEINFO pInfo);

/* The id of the supported service whose share has this name (any case):
 * web, photo, NetBackup, video, music, surveillance and homes; else 0. An
 * empty or missing name records 0x0D00. */
int KIVOServiceIdGet(const char *szShareName);

#ifdef __cplusplus
}
#endif
#endif
