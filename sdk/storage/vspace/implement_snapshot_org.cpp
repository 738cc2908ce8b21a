// The SNAPSHOT_ORG row: a volume's snapshot-origin device.
#include <cstring>
#include <memory>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_snapshot_origin.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace {

// Serves the create and the load slot alike, so loading the layer also sets up the snapshot-origin
// on the given device.
int SnapshotCreate(const VSPACE_OP_ARGS* a, char* szOut)
{
    if (!a || !a->szDevice || !a->pSpace || !szOut) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVOSpaceSnapshotOriginCreateBySpace(a->pSpace, a->szDevice) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to create snapshot-origin of %s is failed", a->szDevice);
        return -1;
    }
    // The path is looked up by the space's reference, not by szDevice, and goes back through its
    // own free function once copied. A null path gives an empty szOut.
    char* dev = KIVOSpaceSnapshotOriginDevPathGet(a->pSpace->szReference);
    kivo::storage::CopyCut(szOut, VSPACE_DEV_SIZE, dev ? dev : "");
    KIVOSpaceSnapshotOriginDevPathFree(dev);
    return 0;
}

// Serves both delete and unload, the counterpart of SnapshotCreate standing in both create and
// load.
int SnapshotRemove(const VSPACE_OP_ARGS* a)
{
    if (!a || !a->pSpace) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    // A record filled without the layer devices still names the mapping
    // through the layer device handed in: the mapping must not stay behind
    // a table line that is dropped.
    PSPACE_INFO s = a->pSpace;
    if (!s->szSnapshotDev[0] && a->szDevice) {
        std::unique_ptr<char, void (*)(char*)> dev(KIVOSpaceSnapshotOriginDevPathGet(s->szReference),
                                                   KIVOSpaceSnapshotOriginDevPathFree);
        // The device is accepted only if it equals the path derived from the reference, so another
        // layer's device is not taken for the snapshot-origin. This writes into the caller's
        // record, which keeps the name afterwards.
        if (dev && std::strcmp(dev.get(), a->szDevice) == 0)
            kivo::storage::CopyCut(s->szSnapshotDev, sizeof s->szSnapshotDev, a->szDevice);
    }
    if (KIVOSpaceSnapshotOriginRemoveBySpace(s) != 0) {
        KIVO_LOG(LOG_ERR, "failed to remove snapshot-origin %s", s->szPath);
        return -1;
    }
    return 0;
}

// Unlike removal, where any non-zero result is an error, only a negative one fails here.
int SnapshotResize(const VSPACE_RESIZE_ARGS* a)
{
    if (!a || !a->pSpace || !a->szDevice) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    if (KIVOSpaceSnapshotOriginResize(a->pSpace, a->szDevice) < 0) {
        KIVO_LOG(LOG_ERR, "failed to update size on %s", a->szDevice);
        return -1;
    }
    return 0;
}

// Reports the layer as alive without looking at the device; pAlive may be null.
int SnapshotStatus(const VSPACE_OP_ARGS*, int* pAlive)
{
    if (pAlive)
        *pAlive = 1;
    return 0;
}

int SnapshotInit(int arg)
{
    // The module is initialised for the arguments 1 and 2 only; any other value succeeds without
    // doing anything.
    if ((arg == 1 || arg == 2) && KIVOSpaceSnapshotOriginModuleInit() != 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to init snapshot origin,");
        return -1;
    }
    return 0;
}

// Allows volumes only, whereas the HA row also takes iSCSI spaces.
int SnapshotCanDo(const VSPACE_CANDO_ARGS* a)
{
    return kivo::storage::vspace::SpaceTypeAllowed(a, SPACE_TYPE_VOLUME, KIVO_LOG_SITE);
}

// Both keys must read "yes", each in its own file. Any result other than 1 counts as unsupported,
// and the second file is not consulted when the first check fails.
int SnapshotIsSupported()
{
    return KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "supportsnapshot", "yes", 0) == 1 &&
           KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, SZK_SNAPSHOT_ORIGIN_ENABLE, "yes", 0) == 1;
}

}  // namespace

namespace kivo::storage::vspace {

// Create and remove each appear twice because the slots run create, delete, load, unload. Swapping
// neighbours would turn a load into a removal.
const VIRTUAL_SPACE_IMPLEMENT kSnapshotOrgRow = {
    VSPACE_TYPE_SNAPSHOT_ORG, "SNAPSHOT_ORG", SnapshotCreate, SnapshotRemove, SnapshotCreate, SnapshotRemove, nullptr,
    SnapshotResize, SnapshotStatus, SnapshotInit, SnapshotCanDo, SnapshotIsSupported, NoConfigSearch, NoConfigGet, NoConfigFree};

}  // namespace kivo::storage::vspace
