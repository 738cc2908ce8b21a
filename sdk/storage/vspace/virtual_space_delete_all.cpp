/*
 * Deletes the layers of a space from the top down, removes its table line with the archive
 * updated, and hands out the space's own device. A failed delete ends the walk before the table is
 * touched.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceDeleteAll(PSPACE_INFO pSpace, char* szOut, int cbOut)
{
    using namespace kivo::storage::vspace;
    LayerInput in;
    if (!in.Fetch(pSpace, KIVO_LOG_SITE))
        return -1;
    const char* uuid = in.uuid;
    PKVLIBSZHASH& hash = in.hash;
    for (int i = 2; i >= 0; --i) {
        const VIRTUAL_SPACE_IMPLEMENT& row = *kRows[i];
        const char* dev = KVLIBCSzHashGetValue(hash, row.szName);
        if (!dev)
            continue;
        const VSPACE_OP_ARGS args = {dev, pSpace, nullptr};
        if (!row.pfnDelete || row.pfnDelete(&args) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to delete [%s]", row.szName);
            return -1;
        }
    }
    if (KIVOVirtualSpaceLayerDelete(uuid, 1) != 0)
        return -1;
    // The loop never changes the hash, so the space's device can still be read from it.
    PutDevice(szOut, cbOut, KVLIBCSzHashGetValue(hash, SZK_VSPACE_SPACE));
    return 0;
}
