/*
 * Builds a layer of one kind on a space that may already carry layers above it. Those are taken
 * down first, the new layer is created on the device below and written to the table, and then the
 * layers above are set up again on the result. That last step also runs after a failed create, so
 * the space gets its stack back.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceCreate(PSPACE_INFO pSpace, int type, void* pConfig, char* szOut, int cbOut)
{
    using namespace kivo::storage::vspace;
    LayerInput in;
    if (!in.Fetch(pSpace, KIVO_LOG_SITE))
        return -1;
    char* uuid = in.uuid;
    PKVLIBSZHASH& hash = in.hash;
    void* set = nullptr;
    // Captured by reference because set is filled later. It stays NULL when the caller brings a
    // configuration, and the free then does nothing.
    kivo::ScopeExit release([&] { KIVOVirtualSpaceImplementConfigFree(type, set); });
    char below[VSPACE_DEV_SIZE] = "";
    if (!in.TakeDownAbove(pSpace, type, VSPACE_ACTION_CREATE, 1, below, KIVO_LOG_SITE))
        return -1;
    void* config = pConfig;
    if (!config && (set = KIVOVirtualSpaceImplementConfigGet(type))) {
        const VSPACE_CONFIG_QUERY q = {uuid, pSpace, set};
        config = KIVOVirtualSpaceImplementConfigSearch(type, &q);
    }
    int ret = 0;
    char top[VSPACE_DEV_SIZE] = "";
    if (KIVOVirtualSpaceImplementCreate(type, below, pSpace, config, &hash, top, sizeof top) != 0) {
        // Nothing was built, so the layers above go back on the device below.
        PutDevice(top, sizeof top, below);
        KVLIBC_ERR_SET(ERR_VSPACE_STEP);
        ret = -1;
    } else if (KIVOVirtualSpaceLayerSet(uuid, hash) != 0) {
        // A layer the table does not know would never be taken down again.
        const VIRTUAL_SPACE_IMPLEMENT* row = KIVOVirtualSpaceImplementGet(type);
        const VSPACE_OP_ARGS args = {top, pSpace, nullptr};
        // The row needs no NULL check: the create above found it for the same type.
        if (row->pfnDelete)
            row->pfnDelete(&args);
        KVLIBCSzHashRemoveKey(hash, row->szName);
        // Where the line got written and only its copy failed, it goes too.
        KIVOVirtualSpaceLayerSet(uuid, hash);
        PutDevice(top, sizeof top, below);
        KVLIBC_ERR_SET(ERR_VSPACE_STEP);
        ret = -1;
    } else if (KIVOVirtualSpaceImplementSpaceFill(hash, pSpace) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to check space info of [%s]", pSpace->szPath);
    }
    in.SetUpAbove(pSpace, type, top, szOut, cbOut, KIVO_LOG_SITE);
    return ret;
}
