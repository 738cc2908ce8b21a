/*
 * Runs a kind's create slot on the given device, records the new layer in the hash and hands out
 * its device. The layer table is not written here; KIVOVirtualSpaceCreate does that afterwards.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceImplementCreate(int type, const char* szDevice, PSPACE_INFO pSpace, void* pConfig,
                                               PKVLIBSZHASH* ppHash, char* szOut, int cbOut)
{
    using namespace kivo::storage::vspace;
    // The hash must already exist; ppHash is tested before it is dereferenced.
    if (!szDevice || !pSpace || !ppHash || !*ppHash || !szOut || cbOut <= 0) {
        KIVO_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    const VIRTUAL_SPACE_IMPLEMENT* row = KIVOVirtualSpaceImplementGet(type);
    if (!row) {
        KVLIBC_ERR_SET(ERR_VSPACE_NO_IMPLEMENT);
        return -1;
    }
    char dev[VSPACE_DEV_SIZE] = "";
    const VSPACE_OP_ARGS args = {szDevice, pSpace, pConfig};
    const int r = row->pfnCreate ? row->pfnCreate(&args, dev) : VSPACE_NO_SLOT;
    if (r < 0) {
        KIVO_LOG(LOG_ERR, "Failed to create layer on device [%s] of space [%s], ret=%d", szDevice, pSpace->szPath, r);
        return -1;
    }
    // szOut stays unwritten until the layer is recorded, so a caller must pick its own device on
    // failure.
    if (RecordLayer(*row, pSpace, dev, ppHash) != 0)
        return -1;
    PutDevice(szOut, cbOut, dev);
    return 0;
}
