/*
 * Frees a configuration set through its kind's free slot; a NULL set or unknown type does nothing.
 */
#include "internal.h"

extern "C" void KIVOVirtualSpaceImplementConfigFree(int type, void* pConfigList)
{
    if (!pConfigList)
        return;
    const VIRTUAL_SPACE_IMPLEMENT* row = KIVOVirtualSpaceImplementGet(type);
    if (row && row->pfnConfigFree)
        row->pfnConfigFree(pConfigList);
}
