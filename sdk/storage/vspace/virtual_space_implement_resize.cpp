/*
 * Resizes the layers in mask from the bottom up, so that each one finds the device below it
 * already at its new size. The device of the highest layer in mask is handed out, or the space's
 * path when mask selects none.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KIVOVirtualSpaceImplementResize(PSPACE_INFO pSpace, int mask, PKVLIBSZHASH pHash, char* szOut,
                                               int cbOut)
{
    using namespace kivo::storage::vspace;
    if (!pSpace || !pHash) {
        KIVO_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    std::string last = pSpace->szPath;
    for (const auto* row : kRows) {
        if (!(mask & row->type))
            continue;
        const char* dev = KVLIBCSzHashGetValue(pHash, row->szName);
        // A layer in mask must be in the hash. Layers below that were resized before this point
        // stay resized.
        if (!dev) {
            KIVO_LOG(LOG_ERR, "vspace [%s] is not alive in space [%s]", row->szName, pSpace->szPath);
            return -1;
        }
        // Kinds without a resize follow their device below by themselves.
        if (row->pfnResize) {
            char below[VSPACE_DEV_SIZE] = "";
            KIVOVirtualSpaceImplementLowerDevGet(row->type, pHash, below, sizeof below);
            const VSPACE_RESIZE_ARGS args = {pSpace, below};
            if (row->pfnResize(&args) < 0) {
                KIVO_LOG(LOG_ERR, "Failed to online resize of flashcache on %s of space [%s]", dev, pSpace->szPath);
                return -1;
            }
        }
        // With rows 0 and 2 in mask, last goes from the space's path to row 0's device and ends as
        // row 2's.
        last = dev;
    }
    PutDevice(szOut, cbOut, last.c_str());
    return 0;
}
