/*
 * Hands out one zeroed space meta node, or null when memory runs out.
 */
#include <cstdlib>

#include "kivo_space_map.h"

extern "C" PSPACE_META KIVOSpaceMetaAlloc(void)
{
    return static_cast<PSPACE_META>(std::calloc(1, sizeof(SPACE_META)));
}
