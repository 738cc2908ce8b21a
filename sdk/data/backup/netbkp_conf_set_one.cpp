/*
 * Writes one network backup set through the network kind's field table.
 */
#include "internal.h"

using kivo::backup::KindOf;

extern "C" int KIVONetBkpConfSetOne(const char *szOldSection, const KIVONETBKPCONF *pSet)
{
    return kivo::backup::SetOne(*KindOf(KIVO_BKP_KIND_NET), szOldSection, pSet);
}
