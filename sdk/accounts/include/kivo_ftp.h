/* FTP and SFTP settings: the keys of the device settings, the list of users
 * confined to their home folder, the addresses denied by "/etc/hosts.deny",
 * and the SFTP service. */
#ifndef KIVO_FTP_H
#define KIVO_FTP_H

#include "kivo_ftp_service.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_FTP_CHROOT      "/usr/kivo/etc/ftpchroot.conf"
#define SZF_HOSTS_DENY      "/etc/hosts.deny"

#define KIVO_FTP_SSL_OFF    0
#define KIVO_FTP_SSL_PLAIN  1  /* "nosecure" */
#define KIVO_FTP_SSL_ONLY   2  /* "onlysecure" */
#define KIVO_FTP_SSL_BOTH   3  /* "both" */

#define KIVO_FTP_TIMEOUT_DEFAULT 300
#define KIVO_FTP_TIMEOUT_MAX     7200

typedef struct _tag_KIVOFTPCONF {
    char szPort[8];             /* "ftpport"; "21" when empty */
    char szAnonymousRoot[492];  /* "ftpanonymousroot" */
    int bExtIP;                 /* "ftp_trans_ext_ip" */
    int bFlowControl;           /* "ftpflowcontrol" */
    int maxUploadRate;          /* "ftpmaxuploadrate" */
    int maxDownloadRate;        /* "ftpmaxdownloadrate" */
    int bAnonymousLogin;        /* "ftpanonymouslogin" */
    int bAnonymousChroot;       /* "ftpanonymouschroot" */
    int lowPort;                /* "ftplowport" */
    int highPort;               /* "ftphighport" */
    int sslMode;                /* KIVO_FTP_SSL_* */
    int bUTF8;                  /* "ftpsupportutf8" */
    int maxConnPerIP;           /* "ftpmaxconnperip" */
    int bXferLog;               /* "ftpxferlog" */
    int bFXP;                   /* "ftp_enable_fxp" */
    int bUserChroot;            /* "ftpUserChroot" */
} KIVOFTPCONF, *PKIVOFTPCONF;

#define KIVO_SFTP_CONF_SETTINGS 0x1
#define KIVO_SFTP_CONF_CHROOT   0x2

typedef struct _tag_KIVOSFTPCONF {
    int bEnabled;               /* "runsftp" */
    int bUserChroot;
    int bAnonymousLogin;
    int bAnonymousChroot;
    int bXferLog;
    int port;                   /* "sftpPort"; 22 when 0 or missing */
    char *szAnonymousRoot;      /* owned; NULL when empty */
    PKVLIBSZLIST pChrootUsers;  /* owned; with KIVO_SFTP_CONF_CHROOT */
} KIVOSFTPCONF, *PKIVOSFTPCONF;

/* ---- chroot users ---------------------------------------------------------- */
/* Names already in the list are taken out of the caller's list and kept once. */
int KIVOFTPAddChrootUser(PKVLIBSZLIST pList);
/* Lines equal to a name of the list in any case go; a missing file is success. */
int KIVOFTPDeleteChrootUser(PKVLIBSZLIST pList);
/* Collation order, domain users last when user homes are enabled. The count, or -1. */
int KIVOFTPEnumChrootUser(PKVLIBSZLIST *ppList);
/* The rewrite of the list all three changes share: lines of a name in
 * pRemove (any case) go, then the names of *ppAdd not kept already are
 * appended; the caller's *ppAdd loses the kept ones. A missing file is made
 * when there is a name to add. 0 / -1. */
int FTPIChrootRewrite(PKVLIBSZLIST pRemove, PKVLIBSZLIST *ppAdd);

/* ---- denied addresses ------------------------------------------------------ */
int ConnSecurityDenyIPEnum(PKVLIBSZLIST *ppList);
/* The number of lines removed, or -1. */
int ConnSecurityDenyIPDelete(PKVLIBSZLIST pList);
int NetBackupIModifyConf(PKVLIBSZHASH pHash);

/* ---- settings -------------------------------------------------------------- */
int KIVOFTPConfigGet(PKIVOFTPCONF pConf);
int KIVOFTPTimeoutGet(void);
/* 1 when "ftp_enable_fips" is yes, 0 otherwise, -1 when unreadable. */
int KIVOFTPIsFipsEnabled(void);

/* ---- SFTP ------------------------------------------------------------------ */
int KIVOSFTPConfigGet(int flags, PKIVOSFTPCONF pConf);
void KIVOSFTPConfigFree(PKIVOSFTPCONF pConf);
/* 1 when SFTP is enabled and its daemon runs. */
int KIVOFTPSftpIsRunning(void);

#ifdef __cplusplus
}
#endif
#endif
