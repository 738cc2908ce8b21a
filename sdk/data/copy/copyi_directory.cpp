/*
 * Copies a folder through the engine's Directory with a Walk of its own, whose report is dropped
 * on return.
 */
#include "internal.h"

extern "C" int COPYIDirectory(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *pOpt, int srcFsType,
                              int dstFsType, int blFileIndexNotice)
{
    kivo::copy::Walk w;
    return kivo::copy::Directory(szSrc, szDst, pOpt, srcFsType, dstFsType, blFileIndexNotice, &w);
}
