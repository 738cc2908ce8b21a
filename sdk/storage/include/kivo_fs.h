/* Mounted file systems and directory trees: type, space, size, mount points,
 * directory creation, removable-mount removal, expansion and formatting
 * progress, ext and reiserfs recognition, the device behind a volume path. */
#ifndef KIVO_FS_H
#define KIVO_FS_H

#include <sys/types.h>

#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* File-system type ids; a type mask has bit (1 << id). */
#define FS_TYPE_UNKNOWN  (-1)
#define FS_TYPE_REISERFS 0
#define FS_TYPE_VFAT     1
#define FS_TYPE_EXT3     2
#define FS_TYPE_EXT4     3
#define FS_TYPE_NTFS     4
#define FS_TYPE_CIFS     5
#define FS_TYPE_HFSPLUS  6
#define FS_TYPE_ISO9660  7
#define FS_TYPE_UDF      8
#define FS_TYPE_COUNT    9
#define FS_TYPE_NAME_SIZE 10

#define FS_ACCESS_RW 1
#define FS_ACCESS_RO 2

/* FS_PATH_FILTER flags */
#define FS_PATH_RW 0x1
#define FS_PATH_RO 0x2

/* KIVOFSIsoRemoteUnmount modes */
#define FS_UNMOUNT_BELOW 1 /* the path and every mount below it */

/* Names in id order, nine fixed slots. */
extern const char g_rgszKivoFSTypeName[FS_TYPE_COUNT][FS_TYPE_NAME_SIZE];

typedef struct _tag_FS_INFO {
    char szMountPoint[256];
    char szDevice[256];
    unsigned long long ullAvail;
    unsigned long long ullTotal;
    int access;  /* FS_ACCESS_RW or FS_ACCESS_RO */
    int fsType;  /* FS_TYPE_*, never FS_TYPE_UNKNOWN */
} FS_INFO, *PFS_INFO;

typedef struct _tag_FS_PATH_FILTER {
    const char *szPathPrefix; /* NULL for any */
    int flags;                /* FS_PATH_RW | FS_PATH_RO, 0 for all */
} FS_PATH_FILTER, *PFS_PATH_FILTER;

/* Records per list item (NULL where not mounted); caller frees each with
 * FSInfoFree and the array with free(). Returns the number made, or -1. */
int FSInfoGetAll(PKVLIBSZLIST pList, PFS_INFO **prgpFSInfo);
int FSInfoGet(const char *szMountPoint, PFS_INFO *ppFSInfo);
void FSInfoFree(PFS_INFO pFSInfo);

int KIVOGetFSType(const char *szPath, int blCwdFallback);
unsigned long long KIVOFSGetFSAvailSize(const char *szPath);
unsigned long long KIVOFSGetDirSize(const char *szPath);
unsigned long long KIVOFSGetFullDirSize(const char *szDir);
int KIVOFSHasMountPoint(const char *szPath);
int KIVOFSPathEnum(const FS_PATH_FILTER *pFilter, PKVLIBSZLIST *ppList);
int KIVOFSIsoRemoteUnmount(const char *szPath, int typeMask, int mode);
/* uid/gid -1: not changed; mode -1: 0777 under the process umask. */
int KIVOFSMkdirP(const char *szPath, char **pszPos, int blReplace, uid_t uid, gid_t gid, int mode);
int KIVOFSExpandProgress(const char *szDevPath, float *pflPercent);
int KIVOFSMkfsStatusGet(const char *szDevPath, unsigned long long *pullDone,
                        unsigned long long *pullTotal);
int KIVOFSGetFSIdByName(const char *szName);
int KIVOFSGetExtTypeByDev(const char *szDevPath);
int KIVOFSGetExtType(const char *szVolPath);
int KIVOFSIsRs2Fs(const char *szPartPath);
int KIVOFSVolPathToDevPath(const char *szPath, char *szDevPath, int cbDevPath);

#ifdef __cplusplus
}
#endif
#endif
