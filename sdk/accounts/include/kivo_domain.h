/* Domain membership as the rest of the library sees it: the security mode,
 * workgroup and realm of smb.conf, the domain SID, the join tools' notes in
 * "domain_info", and the lists of domain users and groups fetched in the
 * background by the SMB client tools. */
#ifndef KIVO_DOMAIN_H
#define KIVO_DOMAIN_H

#include "kivo_smb.h"
#include "kvlib_bdb.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_SMB_CONF              "/usr/kivo/etc/smb.conf"
#define SZD_SMB_PRIVATE           "/usr/kivo/etc/private"
#define SZF_DOMAIN_USER           SZD_SMB_PRIVATE "/domain_user"
#define SZF_DOMAIN_GROUP          SZD_SMB_PRIVATE "/domain_group"
#define SZF_DOMAIN_USER_TMP       SZD_SMB_PRIVATE "/domain_user.tmp"
#define SZF_DOMAIN_GROUP_TMP      SZD_SMB_PRIVATE "/domain_group.tmp"
#define SZF_DOMAIN_USER_PID       "/tmp/domain_user.pid"
#define SZF_DOMAIN_GROUP_PID      "/tmp/domain_group.pid"
#define SZF_DOMAIN_INFO           SZD_SMB_PRIVATE "/domain_info"
#define SZF_PDC_IP                SZD_SMB_PRIVATE "/pdc_ip"
#define SZF_KDC_IP                SZD_SMB_PRIVATE "/kdc_ip"
#define SZF_SMB_NET               "/usr/kivo/bin/net"
#define SZF_SMB_WBINFO            "/usr/kivo/bin/wbinfo"

/* Meta record of the user and group caches: when their domain data was fetched. */
#define SZK_BDB_EXPIRE_TIME       "#KIVO@EXPIRE@TIME"  /* 17 bytes, no NUL */
/* Lists and cache domain data are refreshed after this many seconds. */
#define KIVO_DOMAIN_LIST_LIFETIME 300

/* Reads [global] of smb.conf: *pbDomain 1 for security "domain" or "ads";
 * szOut the realm (ads) or the workgroup; *pbRunSamba (when given) the SMB
 * service switch. 0, or -1 (0x2000 a key missing, 0x0200 no memory). */
int WINIQuery1(char *szOut, int cbOut, int *pbDomain, int *pbRunSamba);
/* The first "workgroup" of smb.conf, "" when there is none. 0 or -1. */
int KIVOWinWorkgroupGet(char *szOut, int cbOut);
/* The name wbinfo gives a SID. 0 or -1. */
int KIVODomainNameGetBySid(const char *szSid, char *szOut, int cbOut);
/* The domain's SID: 1 found, 0 no domain member or SMB off, -1 error
 * (0x2900 szSid too small, 0xDB00 no SID in the answer). */
int KIVOWinDomSidGet(char *szSid, int cbSid);
/* Sets or reads one key of the private "domain_info" file. */
int KIVOWinDomainInfoSet(const char *szKey, const char *szValueFmt, ...)
    __attribute__((format(printf, 2, 3)));
int KIVOWinDomainInfoGet(const char *szKey, char *szValue, int cbValue);
/* The stored expire time of a cache (4 bytes), freed by the caller. 0 or -1. */
int KIVOWinBdbExpireTimeGet(PKVLIBBDB pDb, void **ppValue);
/* 1 when the cache's domain data is older than 300 seconds or was never
 * stored, else 0 (also on read errors). */
int KIVOWinBdbIsNeedToRebuild(PKVLIBBDB pDb);
/* 1 when the list file is missing or older than 300 seconds, else 0. */
int KIVOWinIsListFileExpired(const char *szPath);
/* Starts a fetch of the domain's groups (1) or users (0) into its list file,
 * in a child; 0 once started (or when one is running), -1 on bad arguments or,
 * when it had to run in this process, on failure. */
int KIVOWinGetDomainUG(int bGroup);

#ifdef __cplusplus
}
#endif
#endif
