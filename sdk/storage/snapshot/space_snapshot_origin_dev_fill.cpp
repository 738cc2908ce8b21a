/*
 * Walks a list of spaces and records the origin device of each volume that has one at present.
 */
#include <memory>
#include <sys/stat.h>

#include "../util/internal.h"
#include "kivo_snapshot_origin.h"

extern "C" int KIVOSpaceSnapshotOriginDevFill(PSPACE_INFO pList)
{
    if (!pList)
        return -1;
    for (PSPACE_INFO s = pList; s; s = s->pNext) {
        if (s->type != SPACE_TYPE_VOLUME)
            continue;
        std::unique_ptr<char, void (*)(char*)> dev(KIVOSpaceSnapshotOriginDevPathGet(s->szReference),
                                                   KIVOSpaceSnapshotOriginDevPathFree);
        struct stat st;
        // Only an existing block device is recorded; otherwise the field keeps its content and the
        // walk goes on.
        if (dev && ::stat(dev.get(), &st) == 0 && S_ISBLK(st.st_mode))
            kivo::storage::CopyCut(s->szSnapshotDev, sizeof s->szSnapshotDev, dev.get());
    }
    return 0;
}
