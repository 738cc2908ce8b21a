/*
 * Removes one layer from the middle or top of a stack. The layers above are taken down, the layer
 * is deleted, the table is rewritten, and the layers above are set up on the device handed out.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceDelete(PSPACE_INFO pSpace, int type, char* szOut, int cbOut)
{
    using namespace kivo::storage::vspace;
    LayerInput in;
    if (!in.Fetch(pSpace, KIVO_LOG_SITE))
        return -1;
    const char* uuid = in.uuid;
    PKVLIBSZHASH& hash = in.hash;
    char own[VSPACE_DEV_SIZE] = "";
    if (!in.TakeDownAbove(pSpace, type, VSPACE_ACTION_DELETE, 2, own, KIVO_LOG_SITE))
        return -1;
    int ret = 0;
    char top[VSPACE_DEV_SIZE] = "";
    if (KIVOVirtualSpaceImplementDelete(type, own, pSpace, &hash, top, sizeof top) != 0) {
        // The layer could not be deleted, so the layers above return to its own device.
        PutDevice(top, sizeof top, own);
        KVLIBC_ERR_SET(ERR_VSPACE_STEP);
        ret = -1;
    } else if (KIVOVirtualSpaceLayerSet(uuid, hash) != 0) {
        KVLIBC_ERR_SET(ERR_VSPACE_STEP);
        ret = -1;
    }
    in.SetUpAbove(pSpace, type, top, szOut, cbOut, KIVO_LOG_SITE);
    return ret;
}
