/*
 * Unloads the layers above a given type from the top down and hands out the device to work on
 * next. Their entries stay in the hash, which is how KIVOVirtualSpaceImplementUpperReload later
 * knows what to load again. A type that matches no row unloads every layer present and hands out
 * the space's path.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KIVOVirtualSpaceImplementUpperUnload(const char* szUuid, PSPACE_INFO pSpace, int type,
                                                    PKVLIBSZHASH pHash, int mode, char* szOut, int cbOut)
{
    using namespace kivo::storage::vspace;
    if (!szUuid || !pSpace || !pHash) {
        KIVO_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    std::string work = pSpace->szPath;
    for (int i = 2; i >= 0; --i) {
        const VIRTUAL_SPACE_IMPLEMENT& row = *kRows[i];
        const char* dev = KVLIBCSzHashGetValue(pHash, row.szName);
        if (row.type == type) {
            // Only the layers above are taken down, whether or not this one
            // is there: those below carry it.
            char below[VSPACE_DEV_SIZE] = "";
            // Mode 2 gives the layer's own device, as a delete needs. When the layer is absent, or
            // in another mode, the device below it is taken.
            if (dev && mode == 2)
                work = dev;
            else if (KIVOVirtualSpaceImplementLowerDevGet(type, pHash, below, sizeof below) == 0)
                work = below;
            break;
        }
        if (!dev)
            continue;
        const VSPACE_OP_ARGS args = {dev, pSpace, nullptr};
        if (!row.pfnUnload || row.pfnUnload(&args) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to unload layer [%s] on [%s/%s]", row.szName, pSpace->szPath, szUuid);
            // Layers unloaded before the failure stay down, and szOut is not written.
            return -1;
        }
    }
    PutDevice(szOut, cbOut, work.c_str());
    return 0;
}
