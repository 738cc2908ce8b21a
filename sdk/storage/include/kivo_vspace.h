/* Virtual-space layers: the layer table "/tmp/vspace_layer.status" (one
 * line per space: its uuid and its layer string), its lock and copy, the
 * layer strings, and the lookups of layer and space devices. */
#ifndef KIVO_VSPACE_H
#define KIVO_VSPACE_H

#include <stdio.h>

#include "kivo_space.h"
#include "kvlib_szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Layer type bits, in stacking order from the space's device upward. */
#define VSPACE_TYPE_FCACHE       0x1
#define VSPACE_TYPE_SNAPSHOT_ORG 0x2
#define VSPACE_TYPE_HA           0x4

/* A step of a layer operation failed. */
#define ERR_VSPACE_STEP 0x8100

#define SZK_VSPACE_SPACE     "SPACE"
#define SZK_VSPACE_REFERENCE "REFERENCE"

#define SZF_VSPACE_LAYER_STATUS  "/tmp/vspace_layer.status"
#define SZF_VSPACE_LAYER_ARCHIVE "/etc/space/vspace_layer.conf"
#define SZF_VSPACE_LAYER_LOCK    "/tmp/vspace_layer.lock"

/* Lock modes. */
#define VSPACE_LOCK_SH 1
#define VSPACE_LOCK_EX 2

typedef struct _tag_VSPACE_LAYER_ENTRY {
    int type;     /* the layer's bit; -1 for SPACE, REFERENCE and other names */
    char *name;   /* heap copies, the caller's */
    char *value;
    struct _tag_VSPACE_LAYER_ENTRY *pNext;
} VSPACE_LAYER_ENTRY, *PVSPACE_LAYER_ENTRY;

typedef struct _tag_VSPACE_LAYER_QUERY {
    const char *szUuid;   /* wins when set */
    const char *szSpace;  /* a SPACE device */
} VSPACE_LAYER_QUERY, *PVSPACE_LAYER_QUERY;

typedef struct _tag_VSPACE_PATH_QUERY {
    const char *szReference;  /* wins when set */
    const char *szSpace;
} VSPACE_PATH_QUERY, *PVSPACE_PATH_QUERY;

int KIVOVirtualSpaceLayerLock(int mode, FILE **ppLock);
void KIVOVirtualSpaceLayerUnlock(FILE **ppLock);
FILE *KIVOVirtualSpaceLayerOpen(FILE **ppLock, const char *szMode);
void KIVOVirtualSpaceLayerClose(FILE *pTable, FILE **ppLock);
int KIVOVirtualSpaceLayerArchive(void);

int KIVOVirtualSpaceLayerEntryParse(const char *szEntry, PKVLIBSZHASH *ppHash, PVSPACE_LAYER_ENTRY *ppList);
/* The layer string of a hash: SPACE, the layers in stacking order, then
 * REFERENCE; a heap string the caller frees, NULL for an empty hash. */
char *KIVOVirtualSpaceLayerEntryToStr(PKVLIBSZHASH pHash);
int KIVOVirtualSpaceLayerGet(const char *szFile, const VSPACE_LAYER_QUERY *pQuery, PKVLIBSZHASH *ppHash,
                             PVSPACE_LAYER_ENTRY *ppList);
int KIVOVirtualSpaceLayerPathGet(int type, const VSPACE_PATH_QUERY *pQuery, char *szBuf, int cbBuf);
int KIVOVirtualSpaceLayerSpacePathGet(const char *szPath, char *szBuf, int cbBuf);
int KIVOVirtualSpaceInfoCheck(PSPACE_INFO pSpace);
/* Writes the space's line (a hash of SPACE and REFERENCE alone removes it). */
int KIVOVirtualSpaceLayerSet(const char *szUuid, PKVLIBSZHASH pHash);
/* Removes the uuid's lines, or with NULL the whole table; archives on request. */
int KIVOVirtualSpaceLayerDelete(const char *szUuid, int blArchive);
int KIVOVirtualSpaceLayerInit(const SPACE_INFO *pSpace, PKVLIBSZHASH *ppHash);
/* The OR of the type bits of the space's layers. */
int KIVOVirtualSpaceLayerNumGet(const SPACE_INFO *pSpace, int *pMask);
/* The space's uuid (freed with free) and layer hash (KVLIBCSzHashFree). */
int KIVOVirtualSpaceCommonInputGet(const SPACE_INFO *pSpace, char **pszUuid, PKVLIBSZHASH *ppHash);

const char *KIVOVirtualSpaceImplementNameGet(int type);
int KIVOVirtualSpaceImplementTypeGet(const char *szName);
int KIVOVirtualSpaceImplementTopDevGet(PKVLIBSZHASH pHash, char *szBuf, int cbBuf);
int KIVOVirtualSpaceImplementDevGet(PKVLIBSZHASH pHash, int type, char *szBuf, int cbBuf);
int KIVOVirtualSpaceImplementSpaceFill(PKVLIBSZHASH pHash, PSPACE_INFO pSpace);

#ifdef __cplusplus
}
#endif
#endif
