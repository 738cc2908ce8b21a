/*
 * Writes one local backup set through the local kind's field table.
 */
#include "internal.h"

using kivo::backup::KindOf;

extern "C" int KIVOLocalBkpConfSetOne(const char *szOldSection, const KIVOLOCALBKPCONF *pSet)
{
    return kivo::backup::SetOne(*KindOf(KIVO_BKP_KIND_LOCAL), szOldSection, pSet);
}
