/* Groups: the group record, the group cache (three B-tree files under /tmp
 * built from "/etc/group", "/etc/group_desc" and the domain and directory
 * group lists), writing it back, lookups and memberships, the group set with
 * its plug-ins, and who holds administrator rights. */
#ifndef KIVO_GROUP_H
#define KIVO_GROUP_H

#include <grp.h>
#include <stddef.h>

#include "kvlib_bdb.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_GROUP               "/etc/group"
#define SZF_GROUP_DESC          "/etc/group_desc"
#define SZF_GROUP_TMP           "/etc/group_tmp"
#define SZF_GROUP_DESC_TMP      "/etc/group_desc.tmp"
#define SZF_LDAP_GROUP          "/usr/kivo/etc/private/ldap_group"
#define SZF_CURRENT_ADMINS      "/tmp/current.admins"
#define SZF_WINBINDD_PID        "/var/run/winbindd.pid"

#define SZ_GROUPDB_BASE         "/tmp/.db.group"
#define SZ_GROUPDB_TMP_BASE     "/tmp/.db.group.tmp"
#define SZ_GROUPDB_NAME_SUFFIX  ".name.2661"
#define SZ_GROUPDB_GID_SUFFIX   ".id.2661"
#define SZ_GROUPDB_DESC_SUFFIX  ".desc.2661"

#define SZK_GROUPDB_CURRENT_GID "#CURRENT_GID"   /* 12 bytes, no NUL */
#define SZ_GID_INDEX_MARK       "_@GID__INDEX@_"

/* Kinds of group names, as of user names; 0xB any. */
#define KIVO_GROUP_LOCAL        0x1
#define KIVO_GROUP_DOMAIN       0x2
#define KIVO_GROUP_LDAP         0x8
#define KIVO_GROUP_ALL          0xB

#define KIVO_GROUP_KEY_MAX      129  /* upper-cased name and its NUL */
#define KIVO_GROUP_GID_FIRST    65536 /* created groups; below are system groups */
#define KIVO_GROUP_GID_MAX      95536
#define KIVO_GROUP_GID_ADMIN    101
#define KIVO_GROUP_GID_LEGACY   102  /* treated like a created group */
#define SZ_GROUP_ADMINISTRATORS "administrators"
#define SZ_GROUP_USERS          "users"

/* Error codes of the accounts library used here. */
#define ERR_GROUP_INVALID_NAME  0x1600
#define ERR_GROUP_EXISTS        0x1700
#define ERR_GROUP_NOT_FOUND     0x1800
#define ERR_GROUP_NO_FREE_GID   0x1900
#define ERR_GROUP_PROTECTED_GID 0xB700

/* One heap block: this header, the member array, then the strings. */
typedef struct _tag_KIVOGROUP {
    char *szName;        /* as stored (case kept) */
    int gid;             /* -1 for domain and directory groups; on a set, choose one */
    char **ppszMember;   /* NULL-terminated */
    int kind;            /* KIVO_GROUP_LOCAL, _DOMAIN or _LDAP, from the name */
    int cbAlloc;
} KIVOGROUP, *PKIVOGROUP;

typedef struct _tag_KIVOGROUPDB {
    PKVLIBBDB pGRPName;
    PKVLIBBDB pGRPGID;   /* duplicate keys */
    PKVLIBBDB pGRPDesc;
} KIVOGROUPDB, *PKIVOGROUPDB;

/* ---- the record and the cache ------------------------------------------ */
int KIVOGroupAlloc2(PKIVOGROUP *ppGroup, const char *szName, int gid, char **ppszMembers);
PKIVOGROUP KIVOGroupAlloc(const char *szRecord);
void KIVOGroupFree(PKIVOGROUP pGroup);
int KIVOGroupDBUnpack(const char *szRecord, PKIVOGROUP *ppGroup);
int KIVOGroupToUnixGroup(PKIVOGROUP pGroup, struct group *pGr);
int KIVOGroupDBPackFromUnix(struct group *pGr, char **ppBuf, size_t *pcb);
int BlKVLIBIsGroupName(const char *szName);

PKIVOGROUPDB KIVOGroupDBOpen(void);
void KIVOGroupDBClose(PKIVOGROUPDB pDb);
int KIVOGroupDBCheckExists(PKIVOGROUPDB pDb, const char *szKey, int cchKey, char *szName, int cbName);
int KIVOGroupDBGetByCursor(PKIVOGROUPDB pDb, PKIVOGROUP *ppGroup, int kindMask, int bShowAll);
int KIVOGroupDBSet(PKIVOGROUPDB pDb, const char *szOldKey, int cchOldKey, PKIVOGROUP pGroup);
int KIVOGroupDBDelete(PKIVOGROUPDB pDb, const char *szKey, int cchKey);
int KIVOGroupGetFreeGid(PKIVOGROUPDB pDb, int *pGid);

int KIVOGroupDBBuild(PKIVOGROUPDB pDb);
int KIVOGroupDBRebuild(void);
int KIVOGroupDBCheckAndRebuild(PKIVOGROUPDB *ppDb);
int KIVOGroupDBDomainRebuild(int bForce);
int KIVOGroupDBDump(PKIVOGROUPDB pDb);

/* ---- lookups --------------------------------------------------------------- */
int KIVOGroupEnum(PKVLIBSZLIST *ppList, int kindMask);
int KIVOGroupGet(const char *szName, PKIVOGROUP *ppGroup);
int KIVOGroupGetGID(const char *szName, int *pGid);
int KIVOGroupListMember(const char *szName, PKVLIBSZLIST *ppList);
int KIVOGroupInfoGetgrgid(unsigned int gid, char *szName, int cbName, char *szPasswd, int cbPasswd,
                          PKVLIBSZLIST *ppMembers);
int KIVOGroupInfoGetgrgid2(unsigned int gid, char *szName, int cbName, char *szPasswd, int cbPasswd,
                           PKVLIBSZLIST *ppMembers);
int KIVOGroupInfoGetgrnam(const char *szName, int *pGid, char *szPasswd, int cbPasswd, PKVLIBSZLIST *ppMembers);
int KIVOGroupInfoGetgrnam2(const char *szName, int *pGid, char *szPasswd, int cbPasswd, PKVLIBSZLIST *ppMembers);
int KIVOGroupInfoGetUserGidHash(const char *szUser, PKVLIBSZHASH *ppHash);
int KIVOGroupInfoGetUserGroupHash(const char *szUser, PKVLIBSZHASH *ppHash, int bByName, int bUpper);
int KIVOGroupInfoGetUserGroupList(const char *szUser, PKVLIBSZLIST *ppList, int bNames);

/* ---- the set --------------------------------------------------------------- */
int KIVOGroupSet(const char *szOldName, PKIVOGROUP pGroup);
int ReplaceGrpInString(const char *szList, char **ppOut, const char *szOldGroup, const char *szNewGroup);
#define KIVO_SMMSP_ADD    1
#define KIVO_SMMSP_RENAME 2
#define KIVO_SMMSP_DELETE 3
int KIVOSmmspGroupSet(const char *szOldMember, const char *szNewMember, int op);

/* ---- administrators -------------------------------------------------------- */
int KIVOGroupIsAdminGroupMemberEx(const char *szUser, int bNoCache);
int KIVOGroupIsAdminGroupMember(const char *szUser);
int KIVOGroupTotalValidLocalAdmin(void);
int KIVOGroupDomainAdminListGet(PKVLIBSZLIST *ppGroups, PKVLIBSZLIST *ppUsers);
int KIVOGroupGetDefaultDomainAdminGroup(const char *szWorkgroup, char *szBuf, int cbBuf);
int KIVOGroupAddDomainAdminGroup(void);

#ifdef __cplusplus
}
#endif
#endif
