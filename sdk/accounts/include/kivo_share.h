/* Shares: the record of one shared folder, the share cache built from the
 * SMB configuration "/usr/kivo/etc/smb.conf" and written back to it, the
 * lookups by name, path and kind, and the share-right map that keeps the
 * settings of external-disk shares across re-plugging. */
#ifndef KIVO_SHARE_H
#define KIVO_SHARE_H

#include <stdint.h>
#include <stdio.h>

#include "kivo_sdk_error.h"
#include "kvlib_bdb.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_SHARE_CONF          "/usr/kivo/etc/smb.conf"
#define SZF_SHARE_CONF_TMP      "/usr/kivo/etc/smb.conf.tmp"
#define SZF_SHARE_DB            "/tmp/.db.kivoshare.2661"
#define SZF_SHARE_DB_TMP        "/tmp/.db.kivoshare.tmp"
#define SZF_SHARE_RIGHT_MAP     "/usr/kivo/etc/share_right.map"

/* Names and strings. */
#define KIVO_SHARE_NAME_MAX_CHARS 32     /* Unicode code points */
#define KIVO_SHARE_KEY_SIZE       492    /* upper-cased name with its NUL */

/* fType: guest access. */
#define KIVO_SHARE_GUEST_READ   1
#define KIVO_SHARE_GUEST_RW     2
#define KIVO_SHARE_GUEST_NONE   4

/* ftpFlags. */
#define KIVO_SHARE_FTP_NO_LIST      0x1
#define KIVO_SHARE_FTP_NO_MODIFY    0x2
#define KIVO_SHARE_FTP_NO_DOWNLOAD  0x4

/* statusFlags. */
#define KIVO_SHARE_STATUS_LOCKED          0x001  /* encrypted, folder not mounted */
#define KIVO_SHARE_STATUS_ENCRYPTED       0x002
#define KIVO_SHARE_STATUS_AUTO_DECRYPT    0x004
#define KIVO_SHARE_STATUS_FORBIDDEN       0x008  /* closed to every local user */
#define KIVO_SHARE_STATUS_SERVICE         0x010
#define KIVO_SHARE_STATUS_MEDIA           0x020
#define KIVO_SHARE_STATUS_FILE_INDEX      0x040
#define KIVO_SHARE_STATUS_ACL             0x080
#define KIVO_SHARE_STATUS_RECYCLE         0x100
#define KIVO_SHARE_STATUS_RECYCLE_ADMIN   0x200
#define KIVO_SHARE_STATUS_HIDE_UNREADABLE 0x400

/* Reserved-name classes (ShareNameReservedTypeGet). */
#define KIVO_SHARE_RESERVED_SERVICE  0x01
#define KIVO_SHARE_RESERVED_SYSTEM   0x02
#define KIVO_SHARE_RESERVED_NO_DISKS 0x08
#define KIVO_SHARE_RESERVED_USB      0x0A
#define KIVO_SHARE_RESERVED_SATA     0x12

/* Services whose share names are reserved (ShareServiceSupportGet). */
#define KIVO_SHARE_SERVICE_WEB          1
#define KIVO_SHARE_SERVICE_PHOTO        2
#define KIVO_SHARE_SERVICE_MEDIA        4
#define KIVO_SHARE_SERVICE_NETBKP       8
#define KIVO_SHARE_SERVICE_SURVEILLANCE 16
#define KIVO_SHARE_SERVICE_ITUNES       32

/* Kinds of an enumeration mask. */
#define KIVO_SHARE_ENUM_LOCAL       0x001  /* neither USB nor eSATA, not encrypted */
#define KIVO_SHARE_ENUM_USB         0x002  /* path under "/volumeUSB" */
#define KIVO_SHARE_ENUM_SATA        0x004  /* path under "/volumeSATA" */
#define KIVO_SHARE_ENUM_LOCKED      0x100  /* encrypted and locked */
#define KIVO_SHARE_ENUM_OPEN        0x200  /* encrypted and open */
#define KIVO_SHARE_ENUM_ALL         0x307

/* KIVOShareGetByAttrStr: the attribute is a path inside the share. */
#define KIVO_SHARE_ATTR_PATH 1

/*
 * One share: a header and its six strings in one heap block, the strings
 * packed downward from the end, the name last. An empty string points at the
 * block's last byte, the NUL ending the name. Freed with KIVOShareFree.
 */
typedef struct _tag_KIVOSHARE {
    char *szName;
    char *szComment;
    char *szPath;
    char *szDenyList;   /* comma lists; "@" before a group name */
    char *szRWList;
    char *szROList;
    int fType;          /* KIVO_SHARE_GUEST_* */
    int browseable;     /* 1 listed to clients, 0 hidden */
    int ftpFlags;       /* KIVO_SHARE_FTP_* */
    unsigned int statusFlags; /* KIVO_SHARE_STATUS_* */
    int cbAlloc;        /* size of the block as allocated */
    int cbData;         /* size of header and strings as built */
    int lenEncKey;      /* 16 or 32 for an encrypted share */
} KIVOSHARE, *PKIVOSHARE;

/*
 * The stored form of a share in the cache, the same bytes on every host: a
 * 56-byte header of big-endian 32-bit words, then the string area. Offsets of
 * the strings count from byte 4, where the record of the device's own 52-byte
 * header would begin, so the string area starts at offset 52 of them.
 *
 *   0  reserved (0)            28 fType        44 value size (cbData + 4)
 *   4  name offset             32 browseable   48 cbData (52 + string area)
 *   8  comment offset          36 ftpFlags     52 lenEncKey
 *   12 path offset             40 statusFlags  56 string area, name last
 *   16 deny list offset
 *   20 read-write list offset
 *   24 read-only list offset
 */
typedef struct _tag_KIVOSHAREPACK {
    unsigned char bytes[56];
} KIVOSHAREPACK, *PKIVOSHAREPACK;

#define KIVO_SHARE_PACK_HEADER 56
#define KIVO_SHARE_PACK_RECORD 52   /* the device's record header */

/* The share cache handle: one open B-tree file. */
typedef struct _tag_KIVOSHAREDB {
    PKVLIBBDB pDb;
} KIVOSHAREDB, *PKIVOSHAREDB;

/* Filter of KIVOShareDBEnum: begin and end both given or both NULL. */
typedef struct _tag_KIVOSHAREDBFILTER {
    int (*begin)(struct _tag_KIVOSHAREDBFILTER *pFilter, int arg);
    int (*match)(struct _tag_KIVOSHAREDBFILTER *pFilter, const KIVOSHARE *pShare, int typeMask);
    void (*end)(struct _tag_KIVOSHAREDBFILTER *pFilter);
} KIVOSHAREDBFILTER, *PKIVOSHAREDBFILTER;

/* ---- the record and share names ---------------------------------------- */

/* A new compact record from the fields of pFields (strings anywhere; cbAlloc
 * and cbData ignored). -1 codes: 0x0D00 NULL name or path, a negative fType,
 * browseable or ftpFlags, or a control character in any string; 0x1200 an
 * invalid name; 0x9A00 a path not beginning with '/'; 0x0200. */
PKIVOSHARE KIVOShareAlloc(const KIVOSHARE *pFields);
void KIVOShareFree(PKIVOSHARE pShare);
/* 1 when the name may name a share; sets no error. */
int BlKVLIBIsShareName(const char *szName);
/* The status bits that follow from the name: 0x10 service share, 0x20 media share. */
unsigned int KIVOShareNameFlagsGet(const char *szName);
/* "normal", "encrypt" (locked), "decrypt" (open) or "other". 0. */
int ShareStatusTextGet(unsigned int statusFlags, char *szBuf, int cbBuf);
int ShareStatusIsNormal(unsigned int statusFlags);
/* KIVO_SHARE_RESERVED_* or 0; -1 for NULL. */
int ShareNameReservedTypeGet(const char *szName);
/* 1 when a share of this name keeps a share-right map entry whatever its path. */
int ShareMapIsNeeded(const char *szName, int *pClass);
/* 1 when the device supports the service (KIVO_SHARE_SERVICE_*), else 0. */
int ShareServiceSupportGet(int type);

/* ---- the share cache ----------------------------------------------------- */

PKIVOSHAREDB KIVOShareDBOpen(void);
/* 1 built, 0 opened, -1. */
int KIVOShareDBOpenFile(PKIVOSHAREDB *ppDb, const char *szPath);
/* 1 rebuilt or reopened, 0 current, -1. */
int KIVOShareDBCheckAndRebuild(PKIVOSHAREDB *ppDb);
int KIVOShareDBRebuild(void);
int KIVOShareDBClose(PKIVOSHAREDB pShareDb);
int KIVOShareDBGet(PKIVOSHAREDB pShareDb, const char *szName, PKIVOSHARE *ppShare);
int KIVOShareDBSet(PKIVOSHAREDB pShareDb, const char *szOldName, const KIVOSHARE *pShare);
int KIVOShareDBDelete(PKIVOSHAREDB pShareDb, const char *szName);
/* 1 when the upper-cased key (cbKey without its NUL) is stored, else 0 (0x1400). */
int KIVOShareDBCheckExists(PKIVOSHAREDB pShareDb, const char *szKey, int cbKey);
/* 0 with the next share, -1 (0xB500 at the end). Reserved sections and meta keys are skipped. */
int KIVOShareDBCursorGet(PKIVOSHAREDB pShareDb, PKIVOSHARE *ppShare);
/* A heap block of the stored form (size in its word at offset 44). */
PKIVOSHAREPACK KIVOShareDBPack(const KIVOSHARE *pShare);
/* A record from a stored value of cbPack bytes; every offset, length and
 * string end is checked against it first (0x4000). *ppShare is reused. */
int KIVOShareDBUnPack(const KIVOSHAREPACK *pPack, int cbPack, PKIVOSHARE *ppShare);

/* ---- smb.conf sections ------------------------------------------------- */

int KIVOShareDBBuild(FILE *fpConf, PKIVOSHAREDB *ppDb);
PKIVOSHARE ShareAllocFromConf(const char *szName, PKVLIBSZHASH pSection);
int ShareDBSetOne(PKIVOSHAREDB *ppDb, PKVLIBSZLIST pLines, PKVLIBSZHASH pPairs, const char *szSection,
                  int secType);
int KIVOShareDBDump(PKIVOSHAREDB pShareDb);
int GeneralSectionDump(FILE *fp, const KIVOSHAREPACK *pPack, int cb);
int ReservedSectionDump(FILE *fp, const void *pList, int cb);
/* 1 changed in place, 0 for an empty list, -1. */
int RemoveSameUsers(char *szList);
int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk, int cbWriteable);
int ShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable);
int KIVOShareParseSectionName(const char *szLine, char *szOut, int cbOut);
/* 1 "global", "home" or "printers" in any case, 0 a share, -1 for NULL. */
int KIVOShareSectionTypeGet(const char *szName);
int ShareDbConfSyncTimeSet(PKVLIBBDB pDb, int fd);

/* ---- lookups ------------------------------------------------------------- */

int KIVOShareGet(const char *szName, PKIVOSHARE *ppShare);
int KIVOShareEnum(PKVLIBSZLIST *ppList, int typeMask);
int KIVOShareDBEnum(PKIVOSHAREDB pShareDb, PKVLIBSZLIST *ppList, PKIVOSHAREDBFILTER pFilter, int arg,
                    int typeMask);
int KIVOShareDBEnumTypeMatched(const KIVOSHARE *pShare, unsigned int typeMask);
int ShareEnumTypeCheck(PKIVOSHAREDBFILTER pFilter, const KIVOSHARE *pShare, int typeMask);
int KIVOShareIsUSBShare(const char *szName);
int KIVOShareIsSATAShare(const char *szName);
int KIVOShareGetByAttrStr(const char *szShareAttr, int attrType, PKIVOSHARE *ppShare);
int KIVOShareDBGetByAttrStr(PKIVOSHAREDB pShareDb, const char *szShareAttr, int attrType,
                            PKIVOSHARE *ppShare);
int KIVOShareIsShareRecycle(const char *szAbsPath);
/* The share's file-index queue and database in the volume's "@eaDir":
 * the length of the path written, or -1. */
int KIVOShareFindexQueuePathGet(const char *szName, char *szOut, int cbOut);
int KIVOShareFindexDBPathGet(const char *szName, char *szOut, int cbOut);

/* ---- share-right map and share folders --------------------------------- */

int KIVOShareMapSet(const char *szName, const KIVOSHARE *pShare, const char *szGuid);
/* 2 entry found and the share exists now (0x1300 set), 1 entry found, 0 none, -1. */
int KIVOShareMapGet(const char *szNameOrGuid, PKIVOSHARE *ppShare);
/* The volume part of a share path: "/volume1/data/x" gives "/volume1". */
int KIVOShareVolPathGet(const char *szSharePath, char *szVolPath, int cbVolPath);

#ifdef __cplusplus
}
#endif
#endif
