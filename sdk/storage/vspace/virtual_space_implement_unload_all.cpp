/*
 * Unloads the layers of a space from the top down, dropping each from the hash. It hands out the
 * device left at the end and a mask of the kinds unloaded; without layers that is the space's path
 * and 0.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KIVOVirtualSpaceImplementUnloadAll(PSPACE_INFO pSpace, PKVLIBSZHASH* ppHash, char* szOut, int cbOut,
                                                  int* pMask)
{
    using namespace kivo::storage::vspace;
    if (!pSpace || !ppHash || !*ppHash || !szOut || cbOut <= 0 || !pMask) {
        KIVO_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    std::string below = pSpace->szPath;
    int mask = 0;
    for (int i = 2; i >= 0; --i) {
        const VIRTUAL_SPACE_IMPLEMENT& row = *kRows[i];
        const char* v = KVLIBCSzHashGetValue(*ppHash, row.szName);
        if (!v)
            continue;
        // Copied because the unload drops this entry from the hash, while the name is still needed
        // for the output and the log.
        const std::string dev = v;
        char out[VSPACE_DEV_SIZE] = "";
        if (KIVOVirtualSpaceImplementUnload(row.type, dev.c_str(), pSpace, ppHash, out, sizeof out) != 0) {
            // The layer that would not unload is now the top, so its device is handed out. *pMask
            // stays unwritten.
            PutDevice(szOut, cbOut, dev.c_str());
            KIVO_LOG(LOG_ERR, "Failed to unload layer [%s] of flashcache on [%s] of space [%s]", row.szName,
                     dev.c_str(), pSpace->szPath);
            return -1;
        }
        below = out;
        mask |= row.type;
    }
    PutDevice(szOut, cbOut, below.c_str());
    *pMask = mask;
    return 0;
}
