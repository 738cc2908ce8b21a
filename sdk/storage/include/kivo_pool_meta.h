/* The storage-pool metadata area: a logical volume "kivo_vg_reserved_area" in
 * every pool holding fixed 2048-byte key/value records (descriptions of
 * volume_N, LUN paths of iscsi_N); the names of a pool's logical volumes;
 * the removal of one. Integers are big-endian on disk. */
#ifndef KIVO_POOL_META_H
#define KIVO_POOL_META_H

#include "kivo_lvm.h"
#include "kivo_space_block.h"
#include "kvlib_szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define POOL_META_AREA_NAME "kivo_vg_reserved_area"
#define POOL_META_MAGIC "KIVOTERA_POOL_META_SUPER_BLOCK"
#define POOL_META_DELETED "@deleted"
#define POOL_META_HEADER_SIZE 72
#define POOL_META_FIELD_SIZE 1024
#define POOL_META_RECORD_SIZE 2048

typedef struct _tag_POOL_META {
    int fd;              /* -1 when closed */
    char szPath[257];    /* the area's path */
    char szMagic[64];
    unsigned int version;
    unsigned int counts; /* live records */
} POOL_META, *PPOOL_META;

typedef struct _tag_POOL_META_OPERATOR {
    int (*pfnAdd)(PPOOL_META pMeta, const char *szKey, const char *szValue);
    int (*pfnGetByKey)(PPOOL_META pMeta, const char *szKey, char *szBuf, int cbBuf);
    int (*pfnGetByValue)(PPOOL_META pMeta, const char *szValue, char *szBuf, int cbBuf);
    int (*pfnSet)(PPOOL_META pMeta, const char *szKey, const char *szValue);
    int (*pfnDelete)(PPOOL_META pMeta, const char *szKey);
    int (*pfnEnum)(PPOOL_META pMeta, PKVLIBSZHASH *ppHash);
} POOL_META_OPERATOR, *PPOOL_META_OPERATOR;

typedef struct _tag_POOL_META_QUERY {
    const char *szKey;
    const char *szValue;
} POOL_META_QUERY, *PPOOL_META_QUERY;

/* What names a pool's logical volume: its entry, the space's super block
 * (for "lv") and the group. */
typedef struct _tag_POOL_LV_ENTRY {
    const KIVO_BLOCK *pBlock;
    const LVM_LV_INFO *pLv;
    const char *szVGPath;
} POOL_LV_ENTRY, *PPOOL_LV_ENTRY;

/* A space path and its group, for the reverse naming. */
typedef struct _tag_POOL_LV_SPACE {
    const char *szSpacePath;
    const char *szVGPath;
} POOL_LV_SPACE, *PPOOL_LV_SPACE;

int KIVOSpacePoolMetaOpen(const char *szVGPath, int flags, PPOOL_META pMeta, PPOOL_META_OPERATOR pOps);
void KIVOSpacePoolMetaClose(PPOOL_META pMeta);
int KIVOSpacePoolMetaHeaderRead(int fd, PPOOL_META pHeader);
int KIVOSpacePoolMetaHeaderSet(PPOOL_META pMeta);
int KIVOSpacePoolMetaGet(const char *szVGPath, const POOL_META_QUERY *pQuery, char *szBuf, int cbBuf);
int KIVOSpacePoolMetaEnum(const char *szVGPath, PKVLIBSZHASH *ppHash);
int KIVOSpacePoolMetaDelete(const char *szVGPath, const char *szKey);
int KIVOSpacePoolLVDelete(const char *szVGPath, const char *szLV);
int KIVOSpacePoolLVNameParse(const POOL_LV_ENTRY *pEntry, char *szBuf, int cbBuf, int *pKind);
int KIVOSpacePoolLVNameGet(const POOL_LV_SPACE *pSpace, char *szBuf, int cbBuf);
int KIVOSpacePoolLVNewISCSIName(const char *szVGPath, char *szBuf, int cbBuf);

#ifdef __cplusplus
}
#endif
#endif
