/* The built-in services whose data lie in a folder of a data volume, and
 * their fixed links under "/var/services". */
#ifndef KIVO_SERVICE_LINK_H
#define KIVO_SERVICE_LINK_H

/* The service record and its table rows are the service table's. */
#include "kivo_service_table.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZD_SERVICES_LINKS "/var/services"

#define KIVO_SERVICE_ID_WEB          SERV_ID_WEB
#define KIVO_SERVICE_ID_PHOTO        SERV_ID_PHOTO
#define KIVO_SERVICE_ID_NETBACKUP    SERV_ID_NETBACKUP
#define KIVO_SERVICE_ID_DOWNLOAD     SERV_ID_DOWNLOAD
#define KIVO_SERVICE_ID_VIDEO        SERV_ID_VIDEO
#define KIVO_SERVICE_ID_MUSIC        SERV_ID_MUSIC
#define KIVO_SERVICE_ID_MYSQL        SERV_ID_MYSQL
#define KIVO_SERVICE_ID_SPOOL        SERV_ID_SPOOL
#define KIVO_SERVICE_ID_SURVEILLANCE SERV_ID_SURVEILLANCE
#define KIVO_SERVICE_ID_HOMES        SERV_ID_HOMES
#define KIVO_SERVICE_ID_PGSQL        SERV_ID_PGSQL
#define KIVO_SERVICE_ID_MAX          SERV_ID_MAX

/* Share kinds: where the data folder lies below the volume. */
#define KIVO_SERVICE_SHARE_HIDDEN   SERV_SHARE_HIDDEN
#define KIVO_SERVICE_SHARE_SHARE    SERV_SHARE_SHARE
#define KIVO_SERVICE_SHARE_DATABASE SERV_SHARE_DATABASE


/* 1 linked to a directory, 0 no link or no directory, -1 error. */
int KIVOServiceSettingGet(int id, KIVOSERVICEINFO *pInfo);
/* Reads the link: 1, 0 or -1 as above; fills its target and volume. */
int KIVOServiceVolumeGetByLink(const char *szLink, char *szTarget, int cbTarget, char *szVolume,
                               int cbVolume);
/* (Re)creates the service's link to szTarget. 0 / -1. */
int KIVOServiceLinkSet(int id, const char *szTarget);
/* Removes the service's link. 0 / -1. */
int KIVOServiceLinkRemove(int id);
/* Follows a share rename into the links. 0; -1 for a missing argument. */
int KIVOServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath);

/* ---- choosing a volume for a service's data --------------------------- */

struct _tag_KIVOVOLINFOLIST;
/* 1 with the volume in szVolume: where the data lie already, else the first
 * mounted, writable volume the row allows. 0 or -1 none (0x8300; -1 when the
 * data search failed); -1 bad arguments (0x0D00). */
int KIVOServiceNewVolumeDecide(const KIVOSERVICEINFO *pService, char *szVolume, int cbVolume);
/* The volume already holding the service's data folder: 1, 0 none, -1.
 * pList NULL: the mounted volumes of the row's sources. */
int KIVOServiceDataSearch(const struct _tag_KIVOVOLINFOLIST *pList, const KIVOSERVICEINFO *pService,
                          char *szVolume, int cbVolume);
/* 1 with the parent folder of the share's path, 0 no such share, -1. */
int KIVOServiceVolumeGetByShare(const char *szShareName, char *szVolume, int cbVolume);

/* ---- placing a service's data on a volume ----------------------------- */

/* Makes the data folder (or default share) on szVolPath, moves the data there
 * from another volume and points the link at it. 0 / -1. */
int KIVOServiceSet(int id, const char *szVolPath);
/* Moves a hidden or database folder onto szNewVolume (share kinds: 0 at
 * once). 0 / -1 (0x2500 it does not fit). */
int KIVOServiceVolumeChange(const KIVOSERVICEINFO *pServ, const char *szNewVolume);
/* 1 the folder does not fit on szDstVolume, 0 it fits, -1 bad parameters. */
int CheckTargetFolderSize(const char *szFolder, const char *szSubFolder, const char *szSrcVolume,
                          const char *szDstVolume);
/* Creates the default share (share kind) or the folder. 0 / -1. */
int KIVOServiceVolumeSet(const KIVOSERVICEINFO *psInfo, const char *szSharePath);
/* Removes the default share with its data, or the service's own folder the
 * link points at (nothing else). 0 / -1. */
int KIVOServiceVolumeRemove(const KIVOSERVICEINFO *pService);
/* "@name", "name" or "@database/name": 0; -1; the length needed when cbBuf is
 * too small (0x0200). */
int KIVOServiceShareNameGet(const KIVOSERVICEINFO *pService, char *szBuf, int cbBuf);

/* Places the service of that share name (case matters) on its volume, or on
 * the one chosen for it. 0 / -1. */
int KIVOServiceShareSetByName(const char *szShareName);

#ifdef __cplusplus
}
#endif
#endif
