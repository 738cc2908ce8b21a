/*
 * Copies one file through the engine's File with a fresh Walk, whose report ends with the call.
 */
#include "internal.h"

extern "C" int KIVOFileCopy(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *pOpt, int dstFsType,
                            int blFileIndexNotice)
{
    kivo::copy::Walk w;
    return kivo::copy::File(szSrc, szDst, pOpt, dstFsType, blFileIndexNotice, &w);
}
