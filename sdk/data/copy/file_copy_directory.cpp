/*
 * Copies a tree for callers that need no report, passing null for it.
 */
#include "kivo_copy.h"

extern "C" int KIVOFileCopyDirectory(const char *szSrcDir, const char *szDstDir, const KIVOCOPYOPTION *pOpt)
{
    return KIVOFileCopyDirectoryReport(szSrcDir, szDstDir, pOpt, nullptr);
}
