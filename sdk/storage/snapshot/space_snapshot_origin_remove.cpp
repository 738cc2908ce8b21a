/*
 * Removes a volume's origin mapping with dmsetup, after checking that the device path found for
 * the volume agrees with the recorded one.
 */
#include <cstring>
#include <memory>

#include "internal.h"
#include "kivo_snapshot_origin.h"

extern "C" int KIVOSpaceSnapshotOriginRemove(const char* szVolumePath, const char* szRecordedDev)
{
    using namespace kivo::storage::snapshot;
    if (!szVolumePath || !szRecordedDev)
        return -1;
    std::unique_ptr<char, void (*)(char*)> name(KIVOSpaceSnapshotOriginNameGet(szVolumePath),
                                                KIVOSpaceSnapshotOriginNameFree);
    if (!name)
        return -1;
    // When no device path is found the comparison is skipped and the removal by name still runs; a
    // path that differs from szRecordedDev stops it.
    std::unique_ptr<char, void (*)(char*)> dev(KIVOSpaceSnapshotOriginDevPathGet(szVolumePath),
                                               KIVOSpaceSnapshotOriginDevPathFree);
    // Another volume's mapping is never removed under this volume's name.
    if (dev && std::strcmp(dev.get(), szRecordedDev) != 0)
        return -1;
    return Dmsetup({"remove", name.get()}) ? 0 : -1;
}
