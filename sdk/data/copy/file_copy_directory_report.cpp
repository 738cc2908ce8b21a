#include <cerrno>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"

extern "C" int KIVOFileCopyDirectoryReport(const char *szSrcDir, const char *szDstDir, const KIVOCOPYOPTION *pOpt,
                                           KIVOCOPYREPORT *pReport)
{
    if (pReport)
        *pReport = {};
    if (!szSrcDir || !szDstDir) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int srcFs = kivo::copy::FsTypeOf(szSrcDir, false);
    if (srcFs < 0)
        return -1;
    const int dstFs = kivo::copy::FsTypeOf(szDstDir, true);
    if (dstFs < 0)
        return -1;
    kivo::copy::Walk w;
    const mode_t old = umask(0);
    int r = kivo::copy::Directory(szSrcDir, szDstDir, pOpt, srcFs, dstFs, COPYIIsPathInShare(szSrcDir), &w);
    umask(old);
    // A caller removes the source or reports the copy done next: every file
    // and folder of it must be on disk, which one syncfs does for the tree.
    if (r == 0 && !w.report.blCancelled && kivo::SyncFileSystemOf(szDstDir) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to sync the copy at %s, reason=[(%d)%m]", szDstDir, errno);
        KVLIBC_ERR_SET(ERR_COPY_FAILED);
        r = -1;
    }
    if (pReport)
        *pReport = w.report;
    return r;
}
