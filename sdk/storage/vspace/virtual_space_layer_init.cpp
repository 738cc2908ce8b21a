/*
 * Resets the caller's hash to a space without layers, just REFERENCE and SPACE, which
 * KIVOVirtualSpaceLayerSet takes as a line to remove.
 */
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceLayerInit(const SPACE_INFO *pSpace, PKVLIBSZHASH *ppHash)
{
    if (!pSpace || !ppHash || !*ppHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    KVLIBCSzHashRemoveAll(*ppHash);
    if (KVLIBCSzHashSetValue(ppHash, SZK_VSPACE_REFERENCE, pSpace->szReference) < 0 ||
        KVLIBCSzHashSetValue(ppHash, SZK_VSPACE_SPACE, pSpace->szPath) < 0)
        return -1;
    return 0;
}
