/*
 * Fetches a kind's configuration set, or NULL for an unknown type or empty slot.
 */
#include "internal.h"

extern "C" void* KIVOVirtualSpaceImplementConfigGet(int type)
{
    const VIRTUAL_SPACE_IMPLEMENT* row = KIVOVirtualSpaceImplementGet(type);
    return row && row->pfnConfigGet ? row->pfnConfigGet() : nullptr;
}
