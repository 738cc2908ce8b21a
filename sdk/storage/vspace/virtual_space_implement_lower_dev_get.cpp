/*
 * Finds the device that a layer of the given type sits on, from the layers recorded in the hash.
 * The layer itself need not be present.
 */
#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KIVOVirtualSpaceImplementLowerDevGet(int type, PKVLIBSZHASH pHash, char* szOut, int cbOut)
{
    using namespace kivo::storage::vspace;
    if (!pHash)
        return -1;
    // For the top row the search tries row 1, then row 0. An unknown type leaves i at -1, so the
    // loop below is skipped and the space's device is the answer.
    int i = 2;
    while (i >= 0 && kRows[i]->type != type)
        --i;
    // The nearest present layer below, else the space's own device.
    for (--i; i >= 0; --i)
        if (const char* v = KVLIBCSzHashGetValue(pHash, kRows[i]->szName)) {
            PutDevice(szOut, cbOut, v);
            return 0;
        }
    const char* space = KVLIBCSzHashGetValue(pHash, SZK_VSPACE_SPACE);
    if (!space) {
        KIVO_LOG(LOG_ERR, "Failed to load [%s] for layer [%X]", SZK_VSPACE_SPACE, type);
        return -1;
    }
    PutDevice(szOut, cbOut, space);
    return 0;
}
