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

/* ---- layer operations ---------------------------------------------------- */

/* Error states of the layer operations besides the core codes. */
#define ERR_VSPACE_REFUSED       0x0300  /* refused by the layer kind */
#define ERR_VSPACE_OTHER_LAYER   0x6400
#define ERR_VSPACE_NO_IMPLEMENT  0xBC00
#define ERR_VSPACE_PRESENT       0xC000
#define ERR_VSPACE_UNSUPPORTED   0xD100
#define ERR_VSPACE_SYMBOL        0x8000  /* a library symbol was not found */

/* Actions of KIVOVirtualSpaceCanDo: 0 create, 1 delete, up to 11. */
#define VSPACE_ACTION_CREATE 0
#define VSPACE_ACTION_DELETE 1
#define VSPACE_ACTION_MAX    11

/* Flags of a change. */
#define VSPACE_CHANGE_REFERENCE 0x1
#define VSPACE_CHANGE_UUID      0x2

/* Where a missing create or change slot is called. */
#define VSPACE_NO_SLOT (-99)

/* Size of the device buffers the slots write. */
#define VSPACE_DEV_SIZE 128

/* Pointers are the caller's. szDevice: the device the layer sits on, or
 * for delete and unload the layer's own device. */
typedef struct _tag_VSPACE_OP_ARGS {
    const char *szDevice;
    PSPACE_INFO pSpace;
    void *pConfig;
} VSPACE_OP_ARGS, *PVSPACE_OP_ARGS;

typedef struct _tag_VSPACE_CHANGE_ARGS {
    int flags;  /* VSPACE_CHANGE_* */
    PSPACE_INFO pSpace;
    const char *szOldUuid;
    const char *szNewUuid;
    const char *szNewReference;
} VSPACE_CHANGE_ARGS, *PVSPACE_CHANGE_ARGS;

typedef struct _tag_VSPACE_RESIZE_ARGS {
    PSPACE_INFO pSpace;
    const char *szDevice;  /* the device below the layer */
} VSPACE_RESIZE_ARGS, *PVSPACE_RESIZE_ARGS;

typedef struct _tag_VSPACE_CANDO_ARGS {
    int spaceType;
    void *pConfig;  /* the configuration found for the space, or NULL */
    int action;
    int bCreate;
} VSPACE_CANDO_ARGS, *PVSPACE_CANDO_ARGS;

typedef struct _tag_VSPACE_CONFIG_QUERY {
    const char *szUuid;
    PSPACE_INFO pSpace;
    void *pConfigList;
} VSPACE_CONFIG_QUERY, *PVSPACE_CONFIG_QUERY;

/* One row per layer kind; a slot may be NULL. Device outputs are
 * VSPACE_DEV_SIZE bytes. */
typedef struct _tag_VIRTUAL_SPACE_IMPLEMENT {
    int type;
    const char *szName;
    int (*pfnCreate)(const VSPACE_OP_ARGS *pArgs, char *szOut);
    int (*pfnDelete)(const VSPACE_OP_ARGS *pArgs);
    int (*pfnLoad)(const VSPACE_OP_ARGS *pArgs, char *szOut);
    int (*pfnUnload)(const VSPACE_OP_ARGS *pArgs);
    int (*pfnChange)(const VSPACE_CHANGE_ARGS *pArgs);
    int (*pfnResize)(const VSPACE_RESIZE_ARGS *pArgs);
    int (*pfnStatus)(const VSPACE_OP_ARGS *pArgs, int *pAlive);
    int (*pfnInit)(int arg);
    int (*pfnCanDo)(const VSPACE_CANDO_ARGS *pArgs);
    int (*pfnIsSupported)(void);
    int (*pfnConfigSearch)(const VSPACE_CONFIG_QUERY *pQuery, void **ppConfig);
    void *(*pfnConfigGet)(void);
    void (*pfnConfigFree)(void *pConfigList);
} VIRTUAL_SPACE_IMPLEMENT, *PVIRTUAL_SPACE_IMPLEMENT;

/* Adds the layer of that type; szOut receives the new top device. */
int KIVOVirtualSpaceCreate(PSPACE_INFO pSpace, int type, void *pConfig, char *szOut, int cbOut);
int KIVOVirtualSpaceDelete(PSPACE_INFO pSpace, int type, char *szOut, int cbOut);
/* Removes every layer and the space's line; szOut receives the SPACE device. */
int KIVOVirtualSpaceDeleteAll(PSPACE_INFO pSpace, char *szOut, int cbOut);
/* 1 allowed, 0 refused (error state set), -1 for a NULL space. */
int KIVOVirtualSpaceCanDo(PSPACE_INFO pSpace, int action, int type, int *pReload);

const VIRTUAL_SPACE_IMPLEMENT *KIVOVirtualSpaceImplementGet(int type);
int KIVOVirtualSpaceImplementUpperUnload(const char *szUuid, PSPACE_INFO pSpace, int type, PKVLIBSZHASH pHash,
                                         int mode, char *szOut, int cbOut);
int KIVOVirtualSpaceImplementCreate(int type, const char *szDevice, PSPACE_INFO pSpace, void *pConfig,
                                    PKVLIBSZHASH *ppHash, char *szOut, int cbOut);
int KIVOVirtualSpaceImplementDelete(int type, const char *szLayerDev, PSPACE_INFO pSpace, PKVLIBSZHASH *ppHash,
                                    char *szOut, int cbOut);
int KIVOVirtualSpaceImplementUnload(int type, const char *szLayerDev, PSPACE_INFO pSpace, PKVLIBSZHASH *ppHash,
                                    char *szOut, int cbOut);
int KIVOVirtualSpaceImplementUpperReload(int type, const char *szDevice, const char *szUuid, PSPACE_INFO pSpace,
                                         PKVLIBSZHASH pHash, char *szOut, int cbOut);
int KIVOVirtualSpaceImplementLowerDevGet(int type, PKVLIBSZHASH pHash, char *szOut, int cbOut);
void *KIVOVirtualSpaceImplementConfigGet(int type);
void *KIVOVirtualSpaceImplementConfigSearch(int type, const VSPACE_CONFIG_QUERY *pQuery);
void KIVOVirtualSpaceImplementConfigFree(int type, void *pConfigList);
int KIVOVirtualSpaceImplementIsChangeable(int mask);
int KIVOVirtualSpaceImplementLoad(int type, PSPACE_INFO pSpace, const char *szDevice, void *pConfig,
                                  PKVLIBSZHASH *ppHash, char *szOut, int cbOut);
int KIVOVirtualSpaceImplementLoadOrCreate(const VIRTUAL_SPACE_IMPLEMENT *pRow, const char *szDevice,
                                          PSPACE_INFO pSpace, const char *szUuid, void *pConfigList,
                                          PKVLIBSZHASH *ppHash, char *szOut, int cbOut);
int KIVOVirtualSpaceImplementUnloadAll(PSPACE_INFO pSpace, PKVLIBSZHASH *ppHash, char *szOut, int cbOut,
                                       int *pMask);
int KIVOVirtualSpaceImplementResize(PSPACE_INFO pSpace, int mask, PKVLIBSZHASH pHash, char *szOut, int cbOut);
int KIVOVirtualSpaceImplementChange(PSPACE_INFO pSpace, int flags, const char *szNewReference,
                                    const char *szOldUuid, const char *szNewUuid, int mask);

/* A symbol of a run-time library: opens szLibrary into *ppHandle when that
 * is still NULL; a handle opened by a failed lookup is not handed out. */
void *KIVOVirtualSpaceImplementSymGet(void **ppHandle, const char *szLibrary, const char *szSymbol);
void KIVOVirtualSpaceImplementLibClose(void *pHandle);

#ifdef __cplusplus
}
#endif
#endif
