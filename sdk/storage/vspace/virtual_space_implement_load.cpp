/*
 * Runs a kind's load slot on the given device, records the layer in the hash and hands out its
 * device. It mirrors the create path, but for a layer that already exists.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceImplementLoad(int type, PSPACE_INFO pSpace, const char* szDevice, void* pConfig,
                                             PKVLIBSZHASH* ppHash, char* szOut, int cbOut)
{
    using namespace kivo::storage::vspace;
    if (!pSpace || !szDevice || !ppHash || !*ppHash || !szOut || cbOut <= 0) {
        const auto given = [](const void* p) { return p ? "Not NULL" : "NULL"; };
        // The hash pointer and the hash it points to are reported apart, so the log tells which of
        // them was missing.
        KIVO_LOG(LOG_ERR, "Bad Parameters, space(%s), under(%s), hash(%s), hash content(%s)", given(pSpace),
                 given(szDevice), given(ppHash), given(ppHash ? *ppHash : nullptr));
        return -1;
    }
    const VIRTUAL_SPACE_IMPLEMENT* row = KIVOVirtualSpaceImplementGet(type);
    if (!row) {
        KVLIBC_ERR_SET(ERR_VSPACE_NO_IMPLEMENT);
        return -1;
    }
    // Set before the load, so that a slot which fails without setting an error of its own leaves
    // this one.
    KVLIBC_ERR_SET(ERR_VSPACE_STEP);
    char dev[VSPACE_DEV_SIZE] = "";
    const VSPACE_OP_ARGS args = {szDevice, pSpace, pConfig};
    if (!row->pfnLoad || row->pfnLoad(&args, dev) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to load [%s] on [%s]", row->szName, szDevice);
        return -1;
    }
    if (RecordLayer(*row, pSpace, dev, ppHash) != 0)
        return -1;
    PutDevice(szOut, cbOut, dev);
    return 0;
}
