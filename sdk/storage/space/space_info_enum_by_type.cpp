/*
 * Enumerates the spaces whose type is in a mask, using a filter with that one field.
 */
#include "kivo_space.h"

extern "C" int KIVOSpaceInfoEnumByType(int typeMask, PSPACE_INFO *ppList)
{
    SPACE_FILTER filter = {};
    filter.pTypeMask = &typeMask;
    return KIVOSpaceInfoEnum(&filter, ppList);
}
