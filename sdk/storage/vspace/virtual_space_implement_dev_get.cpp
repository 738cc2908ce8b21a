/*
 * Reads the device of one layer kind from a space's hash into a buffer.
 */
#include "../util/internal.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceImplementDevGet(PKVLIBSZHASH pHash, int type, char *szBuf, int cbBuf)
{
    if (!pHash || !szBuf || cbBuf <= 0) {
        KIVO_LOG(LOG_ERR, "BAD PARAMETERS");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *name = KIVOVirtualSpaceImplementNameGet(type);
    // An unknown type has no name and ends in the same ERR_NOT_FOUND as a layer that is absent.
    const char *dev = name ? KVLIBCSzHashGetValue(pHash, name) : nullptr;
    if (!dev) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    kivo::storage::CopyCut(szBuf, static_cast<size_t>(cbBuf), dev);
    return 0;
}
