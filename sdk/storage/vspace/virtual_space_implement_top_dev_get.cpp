/*
 * Finds the highest layer present in the hash and copies its device out; a hash without layers
 * gives ERR_NOT_FOUND.
 */
#include "../util/internal.h"
#include "internal.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceImplementTopDevGet(PKVLIBSZHASH pHash, char *szBuf, int cbBuf)
{
    if (!pHash || !szBuf || cbBuf <= 0) {
        KIVO_LOG(LOG_ERR, "BAD PARAMETERS");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *top = nullptr;
    // The walk runs from the bottom up without a break, so the last hit wins: with rows 0 and 2
    // present, row 2's device remains.
    for (const auto &row : kivo::storage::vspace::kLayers)
        if (const char *v = KVLIBCSzHashGetValue(pHash, row.name))
            top = v;
    if (!top) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    kivo::storage::CopyCut(szBuf, static_cast<size_t>(cbBuf), top);
    return 0;
}
