/*
 * Takes one layer off a space by unloading or deleting its device, then reports the device below
 * it. The row of the type supplies the operation, and the layer's entry leaves the hash only after
 * that has succeeded.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace kivo::storage::vspace {

int DropLayer(int type, const char* szLayerDev, PSPACE_INFO pSpace, PKVLIBSZHASH* ppHash, char* szOut, int cbOut,
              bool unload, const char* file, int line)
{
    if (!szLayerDev || !pSpace || !ppHash || !*ppHash) {
        KIVO_LOG_AT(LOG_ERR, file, line, "Bad Parameters");
        return -1;
    }
    const VIRTUAL_SPACE_IMPLEMENT* row = KIVOVirtualSpaceImplementGet(type);
    if (!row) {
        KVLIBC_ERR_SET(ERR_VSPACE_NO_IMPLEMENT);
        return -1;
    }
    const VSPACE_OP_ARGS args = {szLayerDev, pSpace, nullptr};
    int (*slot)(const VSPACE_OP_ARGS*) = unload ? row->pfnUnload : row->pfnDelete;
    // A row without the wanted operation counts as a failure, just like a negative result.
    if (!slot || slot(&args) < 0) {
        if (unload) {
            KIVO_LOG_AT(LOG_ERR, file, line, "Failed to unload [%s] of [%s]", row->szName, pSpace->szPath);
        } else {
            KIVO_LOG_AT(LOG_ERR, file, line, "Failed to delete [%s] of [%s]", row->szName, pSpace->szPath);
            // After a failed delete the layer is still in place, so its own device is reported; a
            // failed unload leaves szOut untouched.
            PutDevice(szOut, cbOut, szLayerDev);
        }
        return -1;
    }
    char below[VSPACE_DEV_SIZE] = "";
    // Looked up while the hash still has this layer's entry, so keep it ahead of the removal.
    KIVOVirtualSpaceImplementLowerDevGet(type, *ppHash, below, sizeof below);
    KVLIBCSzHashRemoveKey(*ppHash, row->szName);
    PutDevice(szOut, cbOut, below);
    return 0;
}

}  // namespace kivo::storage::vspace
