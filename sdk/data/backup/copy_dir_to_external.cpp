#include <optional>

#include "internal.h"
#include "kivo_copy.h"
#include "kivo_cxx/log.h"
#include "kivo_sdk_error.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"

using kivo::backup::dir_move::Begin;
using kivo::backup::dir_move::Paths;

extern "C" int KIVOCopyDirToExternal(const char *szSrc, const char *szDstPath, const KIVOCOPYOPTION *pOpt)
{
    Paths p;
    std::optional<kivo::VolumeMoveLock> lock;
    if (!Begin(szSrc, szDstPath, &p, &lock))
        return -1;
    if (KIVOShareSetDestFolder(p.stagingDir.c_str(), 0, 0777) != 0) {
        KVLIBC_ERR_SET(ERR_MKDIR_FAILED);
        KIVO_LOG(LOG_ERR, "Failed to mkdir = %s, kivoerr=[0x%04X]", p.stagingDir.c_str(), KVLIBCErrGet());
        return -1;
    }
    if (SHAREIRemoveDir(p.staging.c_str(), 0) == -1) {
        KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
        KIVO_LOG(LOG_ERR, "Failed to clean share at path : %s, kivoerr=[0x%04X]", p.staging.c_str(), KVLIBCErrGet());
        return -1;
    }
    // A skipped entry or a cancel leaves the copy short: the source must stay.
    // So does a file kept out of the fresh staging folder by a name already
    // there (FAT takes "A" and "a" for one).
    KIVOCOPYREPORT report;
    const int r = KIVOFileCopyDirectoryReport(szSrc, p.staging.c_str(), pOpt, &report);
    if (r != 0 || report.cFailed || report.cKept || report.blCancelled) {
        KVLIBC_ERR_SET(report.blCancelled ? ERR_CANCELLED : ERR_COPY_FAILED);
        SHAREIRemoveDir(p.staging.c_str(), 0);
        KIVO_LOG(LOG_ERR, "Failed to copy share to other volume:%s, szDestPath:%s, kivoerr=[0x%04X]", szSrc,
                 p.staging.c_str(), KVLIBCErrGet());
        return -1;
    }
    return 0;
}
