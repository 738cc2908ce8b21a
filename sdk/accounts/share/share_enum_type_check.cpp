/*
 * Adapts the type-mask test to the filter callback signature of KIVOShareDBEnum.
 */
#include "kivo_share.h"

extern "C" int ShareEnumTypeCheck(PKIVOSHAREDBFILTER, const KIVOSHARE *pShare, int typeMask)
{
    return KIVOShareDBEnumTypeMatched(pShare, static_cast<unsigned int>(typeMask));
}
