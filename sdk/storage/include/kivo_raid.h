/* md RAID arrays: the running arrays with their members, states and resync
 * progress, lists of them, member superblocks, stop and wipe. */
#ifndef KIVO_RAID_H
#define KIVO_RAID_H

#include <linux/raid/md_u.h>

#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Level bits. */
#define RAID_LEVEL_0      0x01
#define RAID_LEVEL_1      0x02
#define RAID_LEVEL_5      0x04
#define RAID_LEVEL_6      0x08
#define RAID_LEVEL_10     0x10
#define RAID_LEVEL_LINEAR 0x20

/* Member status bits. */
#define RAID_DISK_IN_SYNC    0x01
#define RAID_DISK_FAILED     0x02
#define RAID_DISK_CRASHED    0x04
#define RAID_DISK_REBUILDING 0x08
#define RAID_DISK_SPARE      0x10

/* Array status. */
#define RAID_STATUS_NORMAL   1
#define RAID_STATUS_DEGRADED 2
#define RAID_STATUS_CRASHED  4

/* Resync state. */
#define RAID_SYNC_NONE    0
#define RAID_SYNC_RUNNING 1  /* running, something done */
#define RAID_SYNC_PENDING 2  /* running, nothing done yet */

/* Search kinds of RAID_SEARCH_CRITERIA.pathKind. */
#define RAID_SEARCH_MD_PATH   1
#define RAID_SEARCH_DISK_PATH 2

/* Error codes of the md module besides the core ones. */
#define ERR_RAID_NO_MEMBERS 0x6100
#define ERR_RAID_MEMBER_DIR 0x9A00
#define ERR_RAID_NOT_MD     0xBE00
#define ERR_RAID_REQUEST    0x8000

typedef struct _tag_RAID_SYNC_STATUS {
    int state;                  /* RAID_SYNC_* */
    unsigned long long ullDone; /* the md driver's units; 0 when state is 0 */
    unsigned long long ullTotal;
} RAID_SYNC_STATUS, *PRAID_SYNC_STATUS;

typedef struct _tag_RAID_DISK_LIST {
    char szPath[128];  /* "/dev/sda5" */
    int status;        /* one RAID_DISK_* bit */
    int slot;          /* -1 for "none" */
    struct _tag_RAID_DISK_LIST *pNext;
} RAID_DISK_LIST, *PRAID_DISK_LIST;

typedef struct _tag_RAID_INFO {
    int mdNum;
    char szPath[128];
    char szUUID[64];          /* filled by the space-map modules */
    int level;                /* RAID_LEVEL_* bit, 0 for a level without one */
    int majorVersion;
    int minorVersion;
    int status;               /* RAID_STATUS_* */
    RAID_SYNC_STATUS sync;
    unsigned long long ullSize;           /* bytes */
    unsigned long long ullComponentSize;  /* bytes of each member; 0 for raid0 and linear */
    int raidDisks;
    int activeDisks;
    int spareDisks;
    PRAID_DISK_LIST pDisks;
} RAID_INFO, *PRAID_INFO;

typedef struct _tag_RAID_LIST {
    PRAID_INFO pInfo;
    struct _tag_RAID_LIST *pNext;
} RAID_LIST, *PRAID_LIST;

typedef struct _tag_RAID_SB_INFO {
    int majorVersion;
    int minorVersion;
    char szUUID[64];
    char szMdPath[64];
    int level;
    int raidDevices;
    int deviceRole;  /* -1 for a spare */
    int events;
} RAID_SB_INFO, *PRAID_SB_INFO;

typedef struct _tag_RAID_SEARCH_CRITERIA {
    const char *szPath;  /* NULL: not used */
    int *pSyncState;     /* NULL: not used */
    int *pPartNum;       /* NULL: not used */
    int pathKind;        /* RAID_SEARCH_MD_PATH or RAID_SEARCH_DISK_PATH */
} RAID_SEARCH_CRITERIA, *PRAID_SEARCH_CRITERIA;

/* Records and lists. */
PRAID_INFO KIVORaidInfoAlloc(void);
void KIVORaidInfoFree(PRAID_INFO pInfo);
PRAID_INFO KIVORaidInfoDup(const RAID_INFO *pInfo);
int KIVORaidListPush(PRAID_LIST *ppList, PRAID_INFO pInfo);
void KIVORaidListFree(PRAID_LIST pList);
PRAID_DISK_LIST KIVORaidDiskListAlloc(void);
void KIVORaidDiskListPush(PRAID_DISK_LIST *ppHead, PRAID_DISK_LIST pNode);
void KIVORaidDiskListFree(PRAID_DISK_LIST pHead);
int KIVORaidDiskCount(const RAID_DISK_LIST *pHead, int statusMask);
int KIVORaidDiskListSearch(PRAID_DISK_LIST pHead, const char *szDiskPath, PRAID_DISK_LIST *ppFound);
int KIVORaidListSearch(PRAID_LIST pList, const RAID_SEARCH_CRITERIA *pCriteria, PRAID_INFO *ppFound);

/* Arrays. */
int KIVORaidIsDetected(const char *szMdPath);
int KIVORaidPathEnum(PKVLIBSZLIST *ppList);
/* 1 with a new record, 0 when no array runs on the device, -1. */
int KIVORaidInfoGet(const char *szMdPath, PRAID_INFO *ppInfo);
/* Number of arrays pushed into *ppList, or -1. */
int KIVORaidInfoEnum(PRAID_LIST *ppList);
int KIVORaidDiskListGet(const char *szMdPath, PRAID_DISK_LIST *ppHead);
int KIVORaidDecideStatus(const mdu_array_info_t *pArray, const RAID_DISK_LIST *pDisks, int *pStatus);
int KIVORaidParityDiskCount(int level, int raidDisks);
int KIVORaidRebuildProgressGet(PKVLIBSZLIST pPaths, unsigned long long *pullDone,
                               unsigned long long *pullTotal);
int KIVORaidIoctlInfo(int fd, mdu_array_info_t *pArray);
int KIVORaidIoctlSize(int fd, unsigned long long *pullBytes);
int KIVORaidIoctlStatus(int fd, int *pStatus);
int KIVORaidRebuildStatusGet(int fd, PRAID_SYNC_STATUS pSync);
/* 512-byte sectors, 0 when unreadable. */
unsigned long long KIVORaidComponentSizeGet(int fd);
int KIVORaidMdpMajorGet(void);

/* Superblocks, UUID, removal. */
int KIVORaidSuperblockGet(const char *szDevice, PRAID_SB_INFO pInfo);
int KIVORaidUUIDGet(const char *szMdPath, char *szUUID, int cbUUID);
int KIVORaidStop(const char *szMdPath);
int KIVORaidCleanSuperblock(const RAID_INFO *pInfo, const char *szUUID);
int KIVORaidRemove(const RAID_INFO *pInfo);

#ifdef __cplusplus
}
#endif
#endif
