/*
 * Looks up a space's configuration through its kind's search slot; a result other than 1 becomes
 * NULL.
 */
#include "internal.h"

extern "C" void* KIVOVirtualSpaceImplementConfigSearch(int type, const VSPACE_CONFIG_QUERY* pQuery)
{
    const VIRTUAL_SPACE_IMPLEMENT* row = KIVOVirtualSpaceImplementGet(type);
    void* found = nullptr;
    if (!row || !row->pfnConfigSearch || row->pfnConfigSearch(pQuery, &found) != 1)
        return nullptr;
    return found;
}
