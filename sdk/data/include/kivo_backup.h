/* The backup module: backup-set files, the utilities backups and restores
 * share, the working list of a share, and moving a share's data. */
#ifndef KIVO_BACKUP_H
#define KIVO_BACKUP_H

#include <stdint.h>

#include "kivo_copy.h"
#include "kivo_net.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- backup-set files ------------------------------------------------------ */

#define KIVO_BKP_KIND_NET   0
#define KIVO_BKP_KIND_LOCAL 1
#define KIVO_BKP_KIND_S3    2

#define SZF_NETBKP_CONF   "/etc/kivonetbkp.conf"
#define SZF_LOCALBKP_CONF "/etc/kivolocalbkp.conf"
#define SZF_NETBKPS3_CONF "/etc/kivonetbkps3.conf"

#define KIVO_BKP_SECTION_MAX 195 /* bytes of a set name with its NUL */

/* Local destination types ("dest_type"). */
#define KIVO_BKP_DEST_INTERNAL 0
#define KIVO_BKP_DEST_USB      1
#define KIVO_BKP_DEST_ESATA    2
#define KIVO_BKP_DEST_USBBKP   3
#define KIVO_BKP_DEST_ESATABKP 4

typedef struct _tag_KIVONETBKPCONF {
    int lastBkpStatus;
    int blSSH;
    int blCompression;     /* read from "compression", written as "data_compression" */
    int blBlockBkp;
    int blIncrBkp;
    int blMetadataBkp;     /* read only */
    int blEABkp;           /* read only */
    int serverType;
    char *szSection;
    char *szServer;
    char *szServerIP;
    char *szAuthUser;
    char *szServerPass;
    char *szLastBkpTime;
    char *szModule;
    char *szServerPass2;
    char *szFolders;
    char *szApps;
    int dataVersion;       /* 1 "qel_3_0", 2 "qel_3_1" */
    char *szPlainPass;     /* szServerPass2 decoded; never written */
    char *szLastBkpUser;
    char *szDestDir;       /* read only */
    char *szTaskId;        /* read only */
    int maxConfVersion;
    int bandwidthLimit;
    int blBandwidthLimit;
} KIVONETBKPCONF, *PKIVONETBKPCONF;

typedef struct _tag_KIVONETBKPS3CONF {
    int lastBkpStatus;
    int blSSH;
    int blIncrBkp;
    int blMetadataBkp;
    int blEABkp;
    int blRRS;
    char *szSection;
    char *szAccessKey;
    char *szSecretKey;
    char *szLastBkpTime;
    char *szBucket;
    char *szFolders;
    char *szApps;
    char *szDestDir;
    char *szTaskId;
    int maxConfVersion;
} KIVONETBKPS3CONF, *PKIVONETBKPS3CONF;

typedef struct _tag_KIVOLOCALBKPCONF {
    int destType;          /* KIVO_BKP_DEST_*, -1 unknown */
    int blIncrBkp;
    int blMetadataBkp;
    int blEABkp;
    char *szSection;
    char *szDestId;
    char *szDestShare;
    char *szFolders;
    char *szApps;
    char *szLastBkpTime;
    char *szLastBkpResult;
    char *szDestDir;
    char *szTaskId;
    int maxConfVersion;
} KIVOLOCALBKPCONF, *PKIVOLOCALBKPCONF;

/* Every set of one kind: the number of sets (0 and *ppSets NULL for none),
 * or -1 with *ppSets NULL. */
int KIVOBackupConfGetAll(void ***ppSets, int kind);
void KIVOBackupConfFreeAll(void **sets, int count, int kind);
/* Section lines of the file; 0 when it does not exist, -1 (0x0D00, 0x0900). */
int KIVOBackupConfSectionCount(const char *szFile);

/* A record from a set's name and pairs; NULL (0x0D00, 0x0200). */
PKIVONETBKPCONF KIVONetBkpConfAlloc(const char *szSection, PKVLIBSZHASH pPairs);
PKIVONETBKPS3CONF KIVONetBkpS3ConfAlloc(const char *szSection, PKVLIBSZHASH pPairs);
PKIVOLOCALBKPCONF KIVOLocalBkpConfAlloc(const char *szSection, PKVLIBSZHASH pPairs);

/* Writes one set: a new section when szOldSection is NULL, empty or not in
 * the file, else that section replaced (and renamed). A new file is made
 * 0600: it holds passwords and keys. 0 or -1. */
int KIVONetBkpConfSetOne(const char *szOldSection, const KIVONETBKPCONF *pSet);
int KIVONetBkpS3ConfSetOne(const char *szOldSection, const KIVONETBKPS3CONF *pSet);
int KIVOLocalBkpConfSetOne(const char *szOldSection, const KIVOLOCALBKPCONF *pSet);

void KIVONetBkpConfFreeAll(PKIVONETBKPCONF *sets, int count);
void KIVONetBkpS3ConfFreeAll(PKIVONETBKPS3CONF *sets, int count);
void KIVOLocalBkpConfFreeAll(PKIVOLOCALBKPCONF *sets, int count);
void KIVONetBkpConfFree(PKIVONETBKPCONF pSet);
void KIVONetBkpS3ConfFree(PKIVONETBKPS3CONF pSet);
void KIVOLocalBkpConfFree(PKIVOLOCALBKPCONF pSet);

/* The log of every backup module (syslog LOG_ERR). */
void KIVOBackupDebugLog(int level, int category, const char *szFormat, ...)
    __attribute__((format(printf, 3, 4)));

/* 2 for "qel_3_1", else 1. */
int KIVONetBkpIDataVersion(const char *szText);
/* The plain password of a stored second password (free()), or NULL. */
char *KIVONetBkpIPassDecode(const char *szStored);

/* ---- utilities ------------------------------------------------------------- */

/* "<host>_<MAC in upper-case hex>", cut to cb - 1 characters. 0 or -1. */
int KIVOBkpCreateHostMac(char *szBuf, int cb);
/* The server of a set: its last known address while that still belongs to
 * the name, else the name's addresses. Entries filled (0 for bad arguments). */
int KIVOBkpServerResolve(const char *szHost, const char *szKnownAddr, PKIVONETADDR pOut, int max);
/* The NetBIOS name of an address. 0 or -1. */
int KIVOBkpINmbLookupName(const char *szAddr, char *szOut, int cb);
/* The share ("name" or "@name@") handed to the indexers again. 0 or -1. */
int KIVOBkpShareReindex(const char *szShare);
/* Remounts an open encrypted share's eCryptfs mount after a restore; when
 * that fails the backup log gets the event and the share is locked. 0 once
 * the share was found, else -1. */
#define KIVO_EVENT_BKP_ENC_REMOUNT_FAILED 0x12400016u
int KIVOBkpEncShareRemount(const char *szShare, const char *szLowerDir, const char *szMountDir);
/* 1 encrypted, 0 not, -1 no such share. */
int checkIsEncryptShare(const char *szShare);
/* The shares of the folders ("/share/..."), "@name@" when encrypted, each
 * once whatever its case; *ppShares NULL on entry (a new list, also on
 * failure). 0 or -1. */
int KIVOBkpFolderListToShareList(PKVLIBSZLIST pFolders, PKVLIBSZLIST *ppShares);
/* The shares of a ":"-separated path list, pushed into *ppShares. */
int KIVOBkpPathListToShareList(const char *szPathList, PKVLIBSZLIST *ppShares);
/* "base_n" (n 1 to 99) that names no share yet (free with KVLIBCStrFree), or NULL. */
char *KIVOBkpGetFreeShareName(const char *szBase);
/* Only "%s" and "%%"; each argument double-quoted with \ $ ` and " escaped,
 * an empty one left out. Control characters fail. 0 or -1. */
int KIVOBkpFormatShellCmd(char *szBuf, int cb, const char *szFormat, ...);
/* A folder and its missing parents (0777 under the umask). 0 or -1. */
int KIVOBkpPrepareDir(const char *szPath);
/* A tree removed without following links. 0 or -1. */
int KIVOBkpRemoveDir(const char *szPath);
/* "/tmp/backup/<pid>", made (free with KIVOBkpRemoveTmpDir), or NULL. */
char *KIVOBkpCreateTmpDir(void);
int KIVOBkpRemoveTmpDir(char *szPath);
/* Regular files and their bytes under a folder, added to the counters;
 * pfnCheck (may be NULL) is asked first in every folder, non-zero stops. */
int KIVOBkpGetFileNumberAndSize(const char *szDir, uint64_t *pFiles, uint64_t *pBytes,
                                int (*pfnCheck)(const char *, uint64_t *, uint64_t *));
/* The writable mounted internal volume with the most room (free()), or NULL. */
char *KIVOBkpGetMaxFreeVolume(void);
/* Available bytes of the volume of a path, 0 on error. */
uint64_t KIVOBkpGetVolFreeBytes(const char *szPath);

/* The share-to-share sync tools follow renamed, moved and deleted shares. */
struct _tag_KIVOSHARE;
int KIVOBackupS2SWatchedShareUpdate(const struct _tag_KIVOSHARE *pOld, const struct _tag_KIVOSHARE *pNew);
int KIVOBackupS2SWatchedShareDelete(const struct _tag_KIVOSHARE *pShare);
/* 0 when both watch the same folder, another value when not, -1. */
int KIVOBackupIS2SWatchPathCmp(const struct _tag_KIVOSHARE *a, const struct _tag_KIVOSHARE *b);

/* ---- working list of shares ---------------------------------------------- */

/* A backup never reads a share a live restore writes into, nor the other way
 * round. 1 when a live process does the opposite work on one of the shares
 * (nothing marked), 0 after marking them all for this process, -1. */
int KIVOCheckIfShareRestoring(PKVLIBSZLIST pShares);
int KIVOCheckIfShareBackingup(PKVLIBSZLIST pShares);
int KIVOBkpShareWorkingRestoreBegin(PKVLIBSZLIST pShares);
/* This process's entries of the shares go, with those of dead processes. */
int KIVOBkpShareWorkingBackupEnd(PKVLIBSZLIST pShares);
int KIVOBkpShareWorkingRestoreEnd(PKVLIBSZLIST pShares);
/* Waits (checking every 15 seconds, "/tmp/backup/<task>.lock" touched) until
 * no restore holds the shares: 0 marked, 1 cancelled, -1. */
int KIVOBkpWaitShareRestoring(PKVLIBSZLIST pShares, const char *szTaskName, int (*pfnCancel)(void));
int KIVOBkpIShareWorkingCheckSet(PKVLIBSZLIST pShares, const char *szState, const char *szOtherState);
int KIVOBkpIShareWorkingAdd(PKVLIBSZLIST pShares, const char *szState);
int KIVOBkpIShareWorkingRemove(PKVLIBSZLIST pShares);

/* ---- moving a share's data to another volume -------------------------------- */

/* Through "<parent of newPath>/@tmp/<name>": the copy goes there first and
 * replaces newPath only when whole; the source goes last (unless kept). A
 * copy that skipped an entry or was cancelled fails (0x3B00, 0xA600) and
 * keeps everything; moves into one volume run one at a time. 0 or -1. */
int KIVOCopyDirMoveToExternal(const char *szOldPath, const char *szNewPath, int blKeepSource,
                              const KIVOCOPYOPTION *pOpt);
int KIVOCopyDirToExternal(const char *szSrc, const char *szDstPath, const KIVOCOPYOPTION *pOpt);
int KIVOCopyDirFromTmp(const char *szOldPath, const char *szNewPath, int blKeepSource);

/* The DOS archive attribute marks what changed since the last backup;
 * these clear it. 0, or -1 (0x0D00 NULL, 0x0900 cannot be opened). */
int KIVOBackupCleanDirArchiveBit(const char *szDir);
int KIVOBackupCleanFileArchiveBit(const char *szFile);

#ifdef __cplusplus
}
#endif
#endif
