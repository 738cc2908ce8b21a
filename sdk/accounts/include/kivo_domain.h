/* Domain membership as the rest of the library sees it: the security mode,
 * workgroup and realm of smb.conf, the domain SID, the join tools' notes in
 * "domain_info", and the lists of domain users and groups fetched in the
 * background by the SMB client tools. */
#ifndef KIVO_DOMAIN_H
#define KIVO_DOMAIN_H

#include "kivo_smb.h"
#include "kvlib_bdb.h"
#include "kvlib_szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a join is asked to make of the device. */
typedef struct _tag_KIVOWINJOININFO {
    int iJoinType;          /* 0 workgroup; 1 domain and refresh the lists; other: domain only */
    int bKeepService;       /* the SMB service is neither stopped nor started */
    char *szName;           /* workgroup or domain name */
    char *szAccount;        /* the domain administrator joining ("" allowed) */
    char *szPassword;       /* its password ("" allowed); never logged or stored */
    char szDCAddress[128];  /* "host[:port],...", "*" for any controller */
    char szKDCAddress[8196];/* filled by the join */
    char szRealm[256];
    char szNetBIOSName[128];
} KIVOWINJOININFO, *PKIVOWINJOININFO;

/* ---- join --------------------------------------------------------------- */
/* Moves the device into the workgroup or domain the record names; on failure
 * the Samba files are as before. 0 or -1; winlock.state tells the reason. */
int KIVOWinJoin1(const KIVOWINJOININFO *pInfo);
/* "domainjoined" of the settings; "yes" also adds the domain admin groups. */
int KIVOWinDomainJoinedSet(int bJoined);
/* Replaces the state file's one line by "step=message". 0 or -1. */
int KIVOWinState1Set(const char *szStep, const char *szMessage);
/* Stops (0) or starts (1) the SMB service: 1, or -1. */
int KivoWinNetwork(int bStart);
/* Adds (1) or removes (0) winbind on the passwd, shadow and group lines. */
int KIVOWinINssSet(int bAdd);
/* -1 when the name holds one of ;="><*+:\|?,[]/ else 0. */
int WINIIsValidWorkgroup(const char *szName);
int WINIBackupConf(void);
void WINIRestoreConf(void);
/* Stores the credential winbind uses; the password goes on standard input. */
int WINISetAuthUser(const char *szName, const char *szAccount, const char *szPassword);

/* ---- join steps ---------------------------------------------------------- */
int WINIAdsJoin(KIVOWINJOININFO *ctx);
int WININt4Join(KIVOWINJOININFO *ctx);
int WINIAdsJoinSetConf(KIVOWINJOININFO *ctx, int bSign);
int WINICheckAndJoinDomain(KIVOWINJOININFO *ctx, int bAds, int bSign);
/* The [global] edit of a join, under the smb.conf lock. 0 or -1. */
int ErrWINISmbConfModify1(KIVOWINJOININFO *ctx, int bAds, int bSign);
/* Drops the keys beginning with '#' or ';'; how many, or -1 (0x0200). */
int KIVOWinTrimMarkElements(PKVLIBSZHASH pHash);
int WINIGetRealm(KIVOWINJOININFO *ctx);
int WINIGetADSInfo(const char *szAddressList);
/* The domain's NetBIOS name from "nmblookup -A" of each address; also
 * written to the private "workgroup" file. 0 or -1. */
int WINIWorkgroup(char *szOut, int cbOut, const char *szAddressList);
/* 1 when "net lookup ldap" of the realm answered, else 0. */
int KIVOWinISearchLDAP(const char *szRealm);
/* The NetBIOS name stored in the private "workgroup" file. 0 or -1. */
int WINIReadADSWorkgroup(char *szOut, int cbOut);

/* ---- Kerberos ------------------------------------------------------------ */
/* Writes "/etc/krb5.conf" for the record's realm: 1, or -1. */
int KIVOWinCreateKrb5Conf(const KIVOWINJOININFO *ctx, int bWithKdc, int bFirstTry);
/* Obtains a ticket for the record's account with kinit: 0, or -1. */
int WINIDoKrb5Login(KIVOWINJOININFO *ctx, int bWithKdc);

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
#define SZF_SMB_NMBLOOKUP         "/usr/kivo/bin/nmblookup"
#define SZF_SMB_ADS               "/usr/kivo/etc/smb.ads"
#define SZF_SMB_WORKGROUP         SZD_SMB_PRIVATE "/workgroup"
#define SZF_DOMAIN_GROUP_MEMBER   SZD_SMB_PRIVATE "/domain_group_member"
#define SZF_ADSINFO               SZD_SMB_PRIVATE "/adsinfo"
#define SZF_LAST_JOIN_INFO        SZD_SMB_PRIVATE "/last_join_info"
#define SZF_CANNOT_CONNECT_DC     SZD_SMB_PRIVATE "/.cannot_connect_to_dc"
#define SZF_WIN_STATE             "/var/log/winlock.state"
#define SZF_KRB5_CONF             "/etc/krb5.conf"
#define SZF_KINIT                 "/usr/kivo/sbin/kinit"
#define SZF_SYNC_DC_TIME          "/usr/kivo/bin/kivosyncdctime"
#define SZF_DC_TEST               "/usr/kivo/bin/kivodctest"
#define SZF_SAMBA_RC              "/usr/kivo/etc/rc.d/S80samba.sh"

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
