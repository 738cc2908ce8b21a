/* Snapshot-origin devices: a device-mapper snapshot-origin target over the
 * whole device of a volume, "vol<N>-origin" after its volume number, so that
 * snapshots can be taken of it; one of the virtual-space layers. */
#ifndef KIVO_SNAPSHOT_ORIGIN_H
#define KIVO_SNAPSHOT_ORIGIN_H

#include "kivo_space.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_SNAPSHOT_ORIGIN_MODULE_INIT "/tmp/snap-origin-module-init"
#define SZK_SNAPSHOT_ORIGIN_ENABLE      "enable_snapshot_origin"

/* "vol%d-origin" of a "/volume%d" path with a number above 0, else NULL. */
char *KIVOSpaceSnapshotOriginNameGet(const char *szVolumePath);
void KIVOSpaceSnapshotOriginNameFree(char *szName);
/* "/dev/mapper/" and the name, else NULL. */
char *KIVOSpaceSnapshotOriginDevPathGet(const char *szVolumePath);
void KIVOSpaceSnapshotOriginDevPathFree(char *szPath);
/* Size in 512-byte sectors, 0 when it cannot be read. */
long long KIVOSpaceSnapshotOriginDevSizeGet(const char *szDevPath);
/* Clears the stale mapping nodes once per boot; always 0. */
int KIVOSpaceSnapshotOriginModuleInit(void);
int KIVOSpaceSnapshotOriginCreate(const char *szDevBelow, const char *szVolumePath, char *szBuf, int cbBuf);
int KIVOSpaceSnapshotOriginCreateBySpace(PSPACE_INFO pSpace, const char *szDevBelow);
int KIVOSpaceSnapshotOriginRemove(const char *szVolumePath, const char *szRecordedDev);
int KIVOSpaceSnapshotOriginRemoveBySpace(PSPACE_INFO pSpace);
int KIVOSpaceSnapshotOriginResize(PSPACE_INFO pSpace, const char *szDevBelow);
int KIVOSpaceSnapshotOriginDevFill(PSPACE_INFO pList);
int KIVOSpaceSnapshotOriginLayerCreate(PSPACE_INFO pSpace);
int KIVOSpaceSnapshotOriginLayerDelete(PSPACE_INFO pSpace);
/* The switch "enable_snapshot_origin" for every volume. */
int KIVOSpaceSnapshotOriginEnable(void);
int KIVOSpaceSnapshotOriginDisable(void);

#ifdef __cplusplus
}
#endif
#endif
