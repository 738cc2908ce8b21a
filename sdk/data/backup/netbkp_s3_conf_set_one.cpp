/*
 * Writes one S3 backup set through the S3 kind's field table.
 */
#include "internal.h"

using kivo::backup::KindOf;

extern "C" int KIVONetBkpS3ConfSetOne(const char *szOldSection, const KIVONETBKPS3CONF *pSet)
{
    return kivo::backup::SetOne(*KindOf(KIVO_BKP_KIND_S3), szOldSection, pSet);
}
