/* The user set: creating and changing local users in batches, with the
 * renames that follow into share and group lists, home and preference
 * folders, the FTP chroot list, the network-backup account and the VPN
 * privileges. */
#ifndef KIVO_USER_SET_H
#define KIVO_USER_SET_H

#include <stddef.h>

#include "kivo_plugin.h"
#include "kivo_user.h"
#include "kvlib_mresult.h"
#include "kvlib_szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZ_USER_HOMES_DIR       "/var/services/homes"
#define SZF_USER_PREFERENCE_DIR "/usr/kivo/etc/preference"
#define SZF_VPN_PRIVILEGE       "/usr/kivo/etc/packages/VPNHarbor/privilege"
#define SZF_VPN_CONF            "/usr/kivo/etc/packages/VPNHarbor/kivovpn.conf"
#define SZF_VPN_RADIUS_SCRIPT   "/var/packages/VPNHarbor/target/scripts/radiusd.sh"

/* The change that would expire the last valid administrator. */
#define ERR_USER_LAST_ADMIN     0xDC00

/* The record of the "user_set" plug-in call. */
typedef struct _tag_USERPLUGINDATA {
    PLUGIN_COMMON_DATA common;
    int result;              /* the batch's answer, 0 or -1 */
    int nItems;
    int *pResults;           /* the multi-result's codes */
    char **ppszExpireState;  /* "enabled", "disabled", "unchanged" or NULL */
    char **ppszOldNames;
    PKIVOUSER *ppUsers;
} USERPLUGINDATA, *PUSERPLUGINDATA;

/* ---- the set --------------------------------------------------------------- */
/* Creates (old name NULL) or changes n users; one code per item in the
 * multi-result. 0 when every item was done and the follow-ups reported no
 * failure, else -1. */
int KIVOUserSet(char **ppszOldNames, PKIVOUSER *ppUsers, int n, PKVLIBMRESULT *ppMResult);
int KIVOUserSetOne(const char *szOldName, PKIVOUSER pUser, PKVLIBMRESULT *ppMResult);
int UserSetNew(PKIVOUSERDB pDb, PKIVOUSER pUser);
int UserSetUpdate(PKIVOUSERDB pDb, const char *szOldName, PKIVOUSER pUser, PKVLIBSZHASH *ppChangeHash);
/* 1 allowed, 0 refused (0xDC00). */
int USERICheckLastAdmin(char **ppszOldNames, PKIVOUSER *ppUsers, int n);
int USERIRemoteUnmount(const char *szOldName, PKIVOUSER pUser);
int USERIPluginInit(PUSERPLUGINDATA pData, char **ppszOldNames, PKIVOUSER *ppUsers, int n, int *pResults);
int USERIPluginArgsSet(PUSERPLUGINDATA pData);
int USERIPluginAction(int phase, PUSERPLUGINDATA pData);
int USERIPluginExit(PUSERPLUGINDATA pData);

/* ---- renames in share and group lists ------------------------------------ */
/* A comma list with the users of the change hash (upper-cased old name to
 * new name) renamed: 1 changed (*ppOut grown, empty entries dropped), 0
 * unchanged (*ppOut is szList), -1. Callers start with *ppOut NULL, *pcb 0. */
int KIVOUserModifyListConfig(char *szList, char **ppOut, size_t *pcb, PKVLIBSZHASH pChangeHash);
int KIVOUserModifySmbConf(PKVLIBSZHASH pChangeHash);
int KIVOUserModifyGroup(PKVLIBSZHASH pChangeHash);

/* ---- follow-ups ------------------------------------------------------------ */
int USERIPreferenceMove(const char *szOldName, const char *szNewName);
int USERINetBackupUpdate(const char *szOldName, const char *szNewName, const char *szPasswd);
int NetBackupAuthUserSet(const char *szOldName, const char *szNewName, const char *szPasswd);
void USERIVPNPrivilegeUpdate(const char *szNewName, const char *szOldName);
void USERIRadiusReload(void);
void USERIHomeFolderUpdate(const char *szHomes, const char *pbDone, char **ppszOldNames, PKIVOUSER *ppUsers,
                           int n);
int USERIFTPChrootUpdate(const char *pbDone, char **ppszOldNames, PKIVOUSER *ppUsers, int n);

#ifdef __cplusplus
}
#endif
#endif
