/*
 * Tells whether a folder of the source volume fits into the free space of the destination: 0 if it
 * does, 1 if not, -1 on bad parameters.
 */
#include <cstdio>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_fs.h"

extern "C" int CheckTargetFolderSize(const char *szFolder, const char *szSubFolder, const char *szSrcVolume,
                                     const char *szDstVolume)
{
    if (!szFolder || !*szFolder || !szSrcVolume || !*szSrcVolume || !szDstVolume || !*szDstVolume) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", "CheckTargetFolderSize", __LINE__, "Bad parameters.");
        return -1;
    }
    char path[4096];
    if (szSubFolder)
        snprintf(path, sizeof path, "%s/%s/%s", szSrcVolume, szSubFolder, szFolder);
    else
        snprintf(path, sizeof path, "%s/%s", szSrcVolume, szFolder);
    const unsigned long long size = KIVOFSGetFullDirSize(path);
    const unsigned long long avail = KIVOFSGetFSAvailSize(szDstVolume);
    // An exact fit counts as enough; no reserve is kept for other writers.
    return avail < size ? 1 : 0;
}
