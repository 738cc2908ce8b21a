// The HA row: a space's HA device, built and named by the HA library.
#include "../util/internal.h"
#include "internal.h"
#include "kivo_ha.h"
#include "kvlib_error.h"

namespace {

// Builds the HA device on a->szDevice, then asks for its name by the space's path. szOut must have
// room for VSPACE_DEV_SIZE bytes, the size passed on.
int HaCreate(const VSPACE_OP_ARGS* a, char* szOut)
{
    KIVO_LOG(LOG_DEBUG, "HA_Create.");
    if (!a || !a->szDevice || !a->pSpace || !szOut) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVOHASpaceCreateDl(a->pSpace->szPath, a->szDevice) < 0) {
        KIVO_LOG(LOG_ERR, "failed to create drbd %s", a->pSpace->szPath);
        return -1;
    }
    if (KIVOHADrbdCheckDl(a->pSpace->szPath, szOut, VSPACE_DEV_SIZE) < 0) {
        KIVO_LOG(LOG_ERR, "failed to get drbd dev name for %s", a->pSpace->szPath);
        return -1;
    }
    return 0;
}

// Works from the space's path alone, so szDevice may be null. Any non-zero result is a failure
// here, while create and load fail only on negative ones.
int HaDelete(const VSPACE_OP_ARGS* a)
{
    KIVO_LOG(LOG_DEBUG, "HA_Delete.");
    if (!a || !a->pSpace) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    if (KIVOHASpaceDeleteDl(a->pSpace->szPath) != 0) {
        KIVO_LOG(LOG_ERR, "failed to remove drbd %s", a->pSpace->szPath);
        return -1;
    }
    return 0;
}

// Creates nothing and only looks up the name of the HA device. szDevice is required but not used
// further.
int HaLoad(const VSPACE_OP_ARGS* a, char* szOut)
{
    KIVO_LOG(LOG_DEBUG, "HA_Load.");
    if (!a || !a->szDevice || !a->pSpace || !szOut) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVOHADrbdCheckDl(a->pSpace->szPath, szOut, VSPACE_DEV_SIZE) < 0) {
        KIVO_LOG(LOG_ERR, "failed to get drbd dev name for %s", a->pSpace->szPath);
        return -1;
    }
    return 0;
}

// Leaves the device alone and reports success, so that DropLayer can go on and remove the layer
// from the hash.
int HaUnload(const VSPACE_OP_ARGS*)
{
    KIVO_LOG(LOG_DEBUG, "HA_UnLoad.");
    return 0;
}

// Has no status to give: the result is -1 and the out argument is not written.
int HaStatus(const VSPACE_OP_ARGS*, int*)
{
    return -1;
}

int HaInit(int)
{
    return 0;
}

int HaCanDo(const VSPACE_CANDO_ARGS* a)
{
    return kivo::storage::vspace::SpaceTypeAllowed(a, SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI, KIVO_LOG_SITE);
}

}  // namespace

namespace kivo::storage::vspace {

// The entries go by position. The second null stands where the SNAPSHOT_ORG row has its resize
// function, so this layer offers none.
const VIRTUAL_SPACE_IMPLEMENT kHaRow = {
    VSPACE_TYPE_HA, "HA", HaCreate, HaDelete, HaLoad, HaUnload, nullptr, nullptr, HaStatus, HaInit, HaCanDo, KIVOHAIsRunning,
    NoConfigSearch, NoConfigGet, NoConfigFree};

}  // namespace kivo::storage::vspace
