/* Writing the space mapping file "/tmp/space/space_mapping.xml" from the live
 * arrays, groups, super blocks and pool metadata, with its dated history
 * copies under "/etc/space" and the meta status file. */
#ifndef KIVO_SPACE_MAP_H
#define KIVO_SPACE_MAP_H

#include "kivo_space.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_SPACE_META_STATUS "/tmp/space/space_meta.status"
#define SZD_SPACE_HISTORY "/etc/space"
#define SPACE_HISTORY_KEEP 20

/* One section of the meta status file. */
typedef struct _tag_SPACE_META {
    char szPath[128];
    char szReuseSpaceId[128];
    char szDesc[512];
    struct _tag_SPACE_META *pNext;
} SPACE_META, *PSPACE_META;

/* Number of spaces written, or -1. */
int KIVOSpaceMapFileDump(void);
int KIVOSpaceMetaDump2File(const SPACE_META *pList);
int KIVOSpaceMetaPush(PSPACE_META *ppList, PSPACE_META pMeta);
PSPACE_META KIVOSpaceMetaAlloc(void);
void KIVOSpaceMetaListFree(PSPACE_META pList);
int KIVOSpaceTmpFolderCreate(void);

#ifdef __cplusplus
}
#endif
#endif
