/*
 * Closes each cache file of a handle, then frees the handle.
 */
#include <cstdlib>

#include "internal.h"

extern "C" void KIVOGroupDBClose(PKIVOGROUPDB pDb)
{
    if (!pDb)
        return;
    for (const auto& f : kivo::group::kFiles)
        KVLIBCBdbClose(pDb->*f.slot);
    std::free(pDb);
}
