/* Storage spaces: volumes, iSCSI LUNs, storage pools, SSD caches and the
 * unused disks, listed from the space mapping file, the running build jobs
 * and the live arrays and groups. */
#ifndef KIVO_SPACE_H
#define KIVO_SPACE_H

#include "kivo_lvm.h"
#include "kivo_raid.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Space type bits. */
#define SPACE_TYPE_VOLUME    0x01
#define SPACE_TYPE_ISCSI     0x02
#define SPACE_TYPE_POOL      0x04
#define SPACE_TYPE_SSD_CACHE 0x08
#define SPACE_TYPE_UNUSED    0x10

/* Status flags. */
#define SPACE_FLAG_CRASHED   0x01  /* an array is crashed */
#define SPACE_FLAG_DEGRADED  0x02  /* an array is degraded and not resyncing */
#define SPACE_FLAG_VG_BAD    0x04  /* the volume group is not normal */
#define SPACE_FLAG_BUILDING  0x08

/* States. */
#define SPACE_STATE_MAPPED   1
#define SPACE_STATE_RESYNC   2
#define SPACE_STATE_BUILDING 3

/* Disk locations. */
#define SPACE_DISK_INTERNAL_EBOX 1
#define SPACE_DISK_INTERNAL      2
#define SPACE_DISK_EBOX          4
#define SPACE_DISK_EXTERNAL      8

#define SZF_SPACE_DIR     "/tmp/space"
#define SZF_SPACE_MAPPING "/tmp/space/space_mapping.xml"

typedef struct _tag_SPACE_STATUS {
    int flags;      /* SPACE_FLAG_* */
    int state;      /* SPACE_STATE_* */
    int buildTask;  /* a job's task; 12 RAID 1 resync, 13 RAID 5/6/10 resync, -1 */
    int step;
    unsigned long long ullProgressDone;
    unsigned long long ullProgressTotal;
    int builderPid;
} SPACE_STATUS, *PSPACE_STATUS;

typedef struct _tag_SPACE_INFO {
    char szPath[128];           /* md device, group, logical volume or partition */
    char szReference[257];      /* volume path, LUN reference, pool path, "@unused" */
    char szContainerPath[128];  /* the space that holds this one, else its own path */
    char szSnapshotDev[128];    /* layer devices, empty without layers */
    char szTopDev[128];
    int containerKind;
    SPACE_STATUS status;
    int diskLocation;           /* SPACE_DISK_* */
    int type;                   /* one SPACE_TYPE_* bit */
    int redundancy;
    unsigned long long ullSize;
    PLVM_VG_INFO pVg;           /* counted reference, or NULL */
    PRAID_LIST pRaids;
    struct _tag_SPACE_INFO *pNext;
} SPACE_INFO, *PSPACE_INFO;

/* Criteria of an enumeration; NULL matches everything, all set must match. */
typedef struct _tag_SPACE_FILTER {
    const char *szReference;
    const char *szPath;
    const char *szDiskPath;
    const char *szVGPath;
    const char *szVGUUID;
    const char *szMdPath;
    const char *szContainerPath;
    const int *pState;
    const int *pTypeMask;
} SPACE_FILTER, *PSPACE_FILTER;

/* A running build job of "/tmp/space/space_building_<pid>_<n>". */
typedef struct _tag_SPACE_BUILD_OBJECT {
    int pid;
    int spaceType;
    int deviceType;
    int buildTask;
    int step;
    char szPath[257];
    PKVLIBSZLIST pBuildingDevices;
    PKVLIBSZLIST pDisks;
    char szPoolPath[128];
    int raidLevel;
    int blAddSpare;
    struct _tag_SPACE_BUILD_OBJECT *pNext;
} SPACE_BUILD_OBJECT, *PSPACE_BUILD_OBJECT;

/* Records and enumeration. */
int KIVOSpaceInfoEnum(const SPACE_FILTER *pFilter, PSPACE_INFO *ppList);
int KIVOSpaceInfoEnumByType(int typeMask, PSPACE_INFO *ppList);
void KIVOSpaceInfoListFree(PSPACE_INFO pList);
int KIVOSpaceInfoPush(PSPACE_INFO *ppList, PSPACE_INFO pInfo);
PSPACE_INFO KIVOSpaceInfoAlloc(void);
int KIVOSpaceIsAbnormal(const SPACE_INFO *pInfo);
int KIVOSpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pInfo);
int KIVOSpaceDeviceSizeGet(const char *szDevPath, unsigned long long *pullBytes);

/* Lookups. */
/* 1 with the chain of spaces of that path, 0 when there is none, -1. */
int KIVOSpaceInfoGet(const char *szPath, PSPACE_INFO *ppList);
int KIVOSpaceInfoSearch(PSPACE_INFO pList, const SPACE_FILTER *pFilter, PSPACE_INFO *ppFound);
/* The record unlinked from the chain, or NULL when it is not in it. */
PSPACE_INFO KIVOSpaceSplitFromList(PSPACE_INFO *ppList, PSPACE_INFO pInfo);
/* A new heap string the caller frees: the space's array, group or volume uuid. */
char *KIVOSpaceUUIDGet(const SPACE_INFO *pInfo);

/* SSD-cache lookup: the first two name the space a cache serves, the third
 * the SSD-cache space itself; at least one is set. */
typedef struct _tag_SSD_CACHE_QUERY {
    const char *szReference;
    const char *szSpacePath;
    const char *szSSDSpacePath;
} SSD_CACHE_QUERY, *PSSD_CACHE_QUERY;

/* Deletes the space of that path with its layers, group or pool volume,
 * arrays and super blocks, then rewrites the mapping file; 0 also when no
 * space has the path. */
int KIVOSpaceDelete(const char *szPath);
int KIVOSpaceSSDCacheDelete(const char *szPath);
/* 0 with the SSD-cache space chain stored, -1. */
int KIVOSpaceSSDCacheInfoGet(const SSD_CACHE_QUERY *pQuery, PSPACE_INFO *ppList);
/* A symbol of a run-time library through one process-wide handle, opened
 * by the first lookup and kept until KIVOSpaceDlClose. */
void *KIVOSpaceDlSymGet(const char *szLibrary, const char *szSymbol);
void KIVOSpaceDlClose(void);

/* Build jobs. */
int KIVOSpaceBuildFileGet(PSPACE_BUILD_OBJECT *ppList);
PSPACE_BUILD_OBJECT KIVOSpaceBuildFileObjectAlloc(void);
void KIVOSpaceBuildFileObjectFree(PSPACE_BUILD_OBJECT pList);

/* The mapping file: number of spaces read, 0 when there is no file, -1. */
int KIVOSpaceMapFileParse(const char *szPath, PSPACE_INFO *ppList);
void KIVOSpaceDiskStatusToStr(int status, char *szBuf, int cbBuf);

#ifdef __cplusplus
}
#endif
#endif
