/* The space super block: a small record at byte 20480 of every data disk of a
 * storage space naming the space, its volume group and its arrays. Versions
 * 0 to 4 are read; version 4 is written. Integers are big-endian on disk. */
#ifndef KIVO_SPACE_BLOCK_H
#define KIVO_SPACE_BLOCK_H

#include "kivo_space.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KIVO_BLOCK_MAGIC  "KIVOTERA_SUPER_BLOCK"
#define KIVO_BLOCK_OFFSET 20480
#define KIVO_BLOCK_VERSION 4
/* Bytes of a version-4 record before its array uuids. */
#define KIVO_BLOCK_FIXED_SIZE 1368
#define KIVO_BLOCK_UUID_SIZE 64
/* More arrays than any device builds a space of: a count above it is damage. */
#define KIVO_BLOCK_MAX_RAIDS 256

typedef struct _tag_KIVO_BLOCK {
    char szMagic[64];
    int version;
    int spaceType;
    char szPath[256];          /* for an SSD cache: the uuid of the space it serves */
    char szReuseSpaceId[128];
    char szDesc[512];
    int reserved;
    int hasLvm;
    char szVgPath[128];
    char szVgUUID[256];
    int designedPvCount;
    PKVLIBSZLIST pRaidUUIDList;
} KIVO_BLOCK, *PKIVO_BLOCK;

PKIVO_BLOCK KIVOSpaceBlockAlloc(void);
void KIVOSpaceBlockFree(PKIVO_BLOCK pBlock);
void KIVOSpaceBlockReset(PKIVO_BLOCK pBlock);
/* 1 block read, 0 no block, -1 error. */
int KIVOSpaceDiskBlockGet(const char *szPath, PKIVO_BLOCK pBlock);
int KIVOSpaceRaidBlockGet(const RAID_INFO *pRaid, PKIVO_BLOCK pBlock);
int KIVOSpaceBlockGet(const SPACE_INFO *pSpace, PKIVO_BLOCK pBlock);
/* Whole disks of the space pushed in byte order; the list's count, or -1. */
int KIVOSpaceDiskEnum(const SPACE_INFO *pSpace, PKVLIBSZLIST *ppList);
int KIVOSpaceDiskBlockSet(PKVLIBSZLIST pDisks, const KIVO_BLOCK *pBlock);
int KIVOSpaceBlockSet(const SPACE_INFO *pSpace, const KIVO_BLOCK *pBlock);
int KIVOSpaceDiskBlockRemove(PKVLIBSZLIST pDisks);
int KIVOSpaceBlockRemove(const SPACE_INFO *pSpace);

#ifdef __cplusplus
}
#endif
#endif
