/* Users: the user record, the user cache (six B-tree files under /tmp built
 * from the five account files and the domain and directory user lists),
 * writing the cache back to the account files, lookups, application
 * privileges and accounts of the name service. */
#ifndef KIVO_USER_H
#define KIVO_USER_H

#include <stddef.h>
#include <stdio.h>

#include "kvlib_bdb.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_PASSWD              "/etc/passwd"
#define SZF_SHADOW              "/etc/shadow"
#define SZF_KIVOUSER            "/etc/kivouser.conf"
#define SZF_SMBPASSWD           "/usr/kivo/etc/private/smbpasswd"
#define SZF_APPPRIVILEGE        "/etc/kivoappprivilege.conf"
#define SZF_LDAP_USER           "/usr/kivo/etc/private/ldap_user"
#define SZF_TZ                  "/etc/TZ"
#define SZF_KIVOLOGSET1         "/usr/kivo/bin/kivologset1"

#define SZ_USERDB_BASE          "/tmp/.db.user"
#define SZ_USERDB_TMP_BASE      "/tmp/.db.user.tmp"
#define SZ_USERDB_NAME_SUFFIX   ".name.2661"
#define SZ_USERDB_UID_SUFFIX    ".uid.2661"
#define SZ_USERDB_SMB_SUFFIX    ".smb.2661"
#define SZ_USERDB_MISC_SUFFIX   ".misc.2661"
#define SZ_USERDB_SHADOW_SUFFIX ".shadow.2661"
#define SZ_USERDB_APPPRIV_SUFFIX ".appprivilege.2661"

#define SZK_USERDB_CURRENT_UID  "#CURRENT_UID"   /* 12 bytes, no NUL */
#define SZ_UID_INDEX_MARK       "_@UID__INDEX@_"

/* Kinds of account names; masks OR them. */
#define KIVO_USER_LOCAL         0x1
#define KIVO_USER_DOMAIN        0x2
#define KIVO_USER_DOMAIN_USED   0x4  /* domain users named in share lists */
#define KIVO_USER_LDAP          0x8

#define KIVO_USER_KEY_MAX       492  /* upper-cased name and its NUL */
#define KIVO_USER_UID_GUEST     1025
#define KIVO_USER_UID_FIRST     1024
#define KIVO_USER_UID_LEGACY    1022
#define KIVO_USER_UID_MAX       5120

/* Error codes of the accounts library used here. */
#define ERR_USER_INVALID_NAME   0x1A00
#define ERR_USER_EXISTS         0x1C00
#define ERR_USER_NOT_FOUND      0x1D00
#define ERR_USER_NO_FREE_UID    0x1F00
#define ERR_USER_CURSOR         0x9900
#define ERR_USER_PROTECTED_UID  0xB800

/* One heap block: this header, then the six strings. */
typedef struct _tag_KIVOUSER {
    char *szName;     /* as written (case kept) */
    char *szPasswd;   /* crypt hash of the shadow entry, or a new password on input */
    int uid;          /* -1 for domain and directory names of the cache */
    int gid;
    char *szGecos;
    char *szHome;
    char *szShell;
    int expire;       /* last valid day, days since 1970-01-01; -1 never */
    int bNoChangePw;
    char *szMail;
    int kind;         /* KIVO_USER_LOCAL, _DOMAIN or _LDAP, from the name */
    int privilege;    /* number of the user-misc line, kept as read */
    int cbAlloc;      /* size of the block */
} KIVOUSER, *PKIVOUSER;

/* The six cache files of one set. */
typedef struct _tag_KIVOUSERDB {
    PKVLIBBDB pPWDName;
    PKVLIBBDB pPWDUID;      /* duplicate keys: users sharing a uid */
    PKVLIBBDB pPWDSMB;
    PKVLIBBDB pPWDKivoser;
    PKVLIBBDB pPWDShadow;
    PKVLIBBDB pPWDAppPriv;
} KIVOUSERDB, *PKIVOUSERDB;

/* A passwd line split (one block, freed with free() or KIVOUserFree). */
typedef struct _tag_KIVOPASSWDREC {
    char *szName;
    char *szPasswd;
    int uid;
    int gid;
    char *szGecos;
    char *szHome;
    char *szShell;
} KIVOPASSWDREC, *PKIVOPASSWDREC;

/* A shadow line split; empty numbers read -1, an empty flag 0. */
typedef struct _tag_KIVOSHADOWREC {
    char *szName;
    char *szPasswd;
    int lastchg;
    int min;
    int max;
    int warn;
    int inactive;
    int expire;
    int flag;
} KIVOSHADOWREC, *PKIVOSHADOWREC;

typedef struct _tag_KIVOLOCALUSERINFO {
    int uid;
    int gid;
    char *szName;
    struct _tag_KIVOLOCALUSERINFO *pNext;
} KIVOLOCALUSERINFO, *PKIVOLOCALUSERINFO;

/* ---- the record ---------------------------------------------------------- */
int KIVOUserAlloc(PKIVOUSER *ppUser, const char *szName, const char *szPasswd, int uid, int gid,
                  const char *szGecos, const char *szHome, const char *szShell, int expire, int bNoChangePw,
                  const char *szMail);
void KIVOUserFree(PKIVOUSER pUser);
/* Kind of an account name: a backslash is domain, else '@' directory, else local. */
int KIVOUserNameKind(const char *szName);
int KIVOUserIsValidName(const char *szName);
int KIVOUserCheckExpired(int expireDay);
int KIVOUserIsExpired(const char *szName);
int USERIIsGuestSupport(void);

/* ---- the cache ----------------------------------------------------------- */
PKIVOUSERDB KIVOUserDBOpen(void);
void KIVOUserDBClose(PKIVOUSERDB pDb);
int KIVOUserDBOpenFile(PKIVOUSERDB *ppDb, const char *szBase);
int KIVOUserDBCheckExists(PKIVOUSERDB pDb, const char *szKey, int cchKey, char *szName, int cbName);
int KIVOUserDBGet(PKIVOUSERDB pDb, const char *szKey, PKIVOUSER *ppUser);
int KIVOUserDBDelete(PKIVOUSERDB pDb, const char *szKey);
int KIVOUserDBPack(PKIVOUSER pUser, char **ppBuf, size_t *pcb);
int KIVOUserDBUnpackPasswd(const char *szValue, PKIVOPASSWDREC *ppRec, size_t *pcb);
int KIVOUserDBUnpackShadow(const char *szValue, PKIVOSHADOWREC *ppRec, size_t *pcb);
int KIVOUserDBRebuild(void);
int KIVOUserDBBuild(PKIVOUSERDB pDb);
int KIVOUserDBCheckAndRebuild(PKIVOUSERDB *ppDb);
int KIVOUserDBDomainRebuild(int bForce);
int KIVOUserDBDump(PKIVOUSERDB pDb);
int KIVOUserPrivilegeDumpFp(FILE *fp, const char *szName, PKVLIBSZLIST pList);

/* ---- writing users --------------------------------------------------------- */
/* Writes one local user into the cache under the caller's exclusive lock;
 * with an old key (upper-cased, cchOldKey bytes without the NUL) the stored
 * user is replaced. The account files follow at the caller's dump. 0 / -1. */
int KIVOUserDBSet(PKIVOUSERDB pDb, const char *szOldKey, int cchOldKey, PKIVOUSER pUser);
/* A uid of 1024..5120 no user has, after "#CURRENT_UID". 0 / -1 (0x1F00). */
int KIVOUserGetFreeUid(PKIVOUSERDB pDb, unsigned int *pUid);
/* MD5-crypt of szPlain: setting "" takes a fresh salt, a hash its own salt,
 * other text is the salt. The crypt routine's static buffer, or NULL. */
char *SzSDKIWrapMD5Encrypt(const char *szPlain, const char *szSetting);
/* 1 when the text holds "$1$" followed by more than 9 bytes. */
int KIVOUserIsPasswdMD5Encrypt(const char *szText);
char USERISaltChar(int n);
/* The hashes as 32 upper-case hex digits and a NUL. 0 / -1. */
int USERILMHashHex(const char *szPassword, char szOut[33]);
int USERINTHashHex(const char *szPassword, char szOut[33]);

/* ---- lookups ------------------------------------------------------------- */
int KIVOUserEnum(PKVLIBSZLIST *ppList, int kindMask);
int KIVOUserTotalNum(int kindMask);
int KIVOUserGetAvailableNum(void);
int KIVOUserGet(const char *szName, PKIVOUSER *ppUser);
int KIVOUserGetUGID(const char *szName, int *pUid, int *pGid);
int KIVOUserGetSmbHash(const char *szName, char *szLM, int cbLM, char *szNT, int cbNT);
int KIVOUserGetByUID(unsigned int uid, PKIVOUSER *ppUser);
int KIVOLocalUserInfoEnum(PKIVOLOCALUSERINFO *ppList);
void KIVOLocalUserInfoFree(PKIVOLOCALUSERINFO *ppList);
int KIVOUserGetValidUserList(char **ppszNames, char **ppOut, size_t *pcb);
/* The same for a comma list, with the caches the caller holds open; group
 * entries ("@name") need the group cache (kivo_group.h). */
struct _tag_KIVOGROUPDB;
int KIVOUserGetValidUserList2(char *szList, char **ppOut, size_t *pcb, struct _tag_KIVOGROUPDB *pGroupDb,
                              PKIVOUSERDB pUserDb);
/* Appends each domain user named in the read-write lists of the shares once;
 * the number added, or -1. */
int KIVOUserPushDUserUsed(PKVLIBSZLIST *ppList);

/* ---- application privileges ---------------------------------------------- */
#define SZ_APP_FTP            "KIVO.FTP"
#define SZ_APP_AUDIO          "KIVO.KDK.AudioDeck.Application"
#define SZ_APP_DOWNLOAD       "KIVO.KDK.DownloadDeck.Application"
#define SZ_APP_SURVEILLANCE   "KIVO.KDK.SurveillanceDeck"
#define SZ_APP_WEBDAV         "KIVO.WebDav"
#define SZ_APP_RSYNC          "KIVO.Rsync"
#define SZ_APP_FILEDECK       "KIVO.KDK.App.FileDeck3.Instance"

PKVLIBSZLIST KIVOUserPrivilegeGet(const char *szName);
PKVLIBSZLIST KIVOUserPrivilegeDefaultGet(void);
PKVLIBSZLIST KIVOUserAppPrivilegeListGet(unsigned int bits);
int KIVOUserPrivilegeSet(char **ppszNames, PKVLIBSZLIST *ppLists, int n);
int KVLIBUserPrivilegeSetOne(const char *szName, PKVLIBSZLIST pList);

/* ---- the name service ---------------------------------------------------- */
int KIVOUserInfoGetFromNssByName(const char *szName, int *pUid, int *pGid, char *szGecos, int cbGecos,
                                 char *szHome, int cbHome, char *szShell, int cbShell, int *pbNoChangePw,
                                 int *pExpire);
int KIVOUserInfoGetFromNssByUID(unsigned int uid, char *szName, int cbName, int *pGid, char *szGecos,
                                int cbGecos, char *szHome, int cbHome, char *szShell, int cbShell,
                                int *pbNoChangePw, int *pExpire);

#ifdef __cplusplus
}
#endif
#endif
