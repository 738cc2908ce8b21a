#include <cerrno>
#include <climits>
#include <cstdlib>
#include <libgen.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_copy.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/volume_move_lock.h"
#include "kivo_sdk_error.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

namespace {

struct Paths {
    std::string parent, base, stagingDir, staging;
};

bool Split(const char *szPath, Paths *p)
{
    try {
        std::string a(szPath), b(szPath);
        p->parent = dirname(a.data());
        p->base = basename(b.data());
        p->stagingDir = p->parent + "/@tmp";
        p->staging = p->stagingDir + "/" + p->base;
        return true;
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return false;
    }
}

bool Given(const char *s)
{
    return s && *s;
}

// False, logged, when the arguments are not both given.
bool BothGiven(const char *a, const char *b)
{
    if (Given(a) && Given(b))
        return true;
    KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
    KIVO_LOG(LOG_ERR, "Parameters error.");
    return false;
}

// Checks the arguments, splits szDst and locks out the other moves into its
// volume for as long as lock lives. False: logged, error state set.
bool Begin(const char *szSrc, const char *szDst, Paths *p, std::optional<kivo::VolumeMoveLock> *lock)
{
    if (!BothGiven(szSrc, szDst) || !Split(szDst, p))
        return false;
    if (lock->emplace(p->parent.c_str()))
        return true;
    KIVO_LOG(LOG_ERR, "Failed to lock the moves into the volume, kivoerr=[0x%04X]", KVLIBCErrGet());
    KVLIBC_ERR_SET(ERR_LOCK_BUSY);
    return false;
}

// The same folder as source and destination: the final removal of the
// source would take the only copy.
bool SamePlace(const char *a, const char *b)
{
    char ra[PATH_MAX], rb[PATH_MAX];
    if (!realpath(a, ra) || !realpath(b, rb))
        return false;
    return std::string(ra) == rb;
}

}  // namespace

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

extern "C" int KIVOCopyDirFromTmp(const char *szOldPath, const char *szNewPath, int blKeepSource)
{
    Paths p;
    std::optional<kivo::VolumeMoveLock> lock;
    if (!Begin(szOldPath, szNewPath, &p, &lock))
        return -1;
    auto fail = [&] {
        const int code = KVLIBCErrGet();
        if (SHAREIRemoveDir(p.staging.c_str(), 0) == -1)
            KIVO_LOG(LOG_ERR, "Failed to remove the dir which path = %s and type = [0]", p.staging.c_str());
        KVLIBC_ERR_SET(code);
        return -1;
    };
    if (SHAREIRemoveDir(szNewPath, 0) == -1) {
        KIVO_LOG(LOG_ERR, "Failed to clean share at path : %s, kivoerr=[0x%04X]", szNewPath, KVLIBCErrGet());
        KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
        return fail();
    }
    if (KVLIBCExec("/bin/mv", "-f", p.staging.c_str(), szNewPath, nullptr) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to change share to other volume:%s, szDestPath:%s, kivoerr=[0x%04X]",
                 p.staging.c_str(), szNewPath, KVLIBCErrGet());
        KVLIBC_ERR_SET(ERR_MOVE_FAILED);
        return fail();
    }
    chmod(szNewPath, 0777);
    // The copy is on disk (the copy syncs it); its new name must be too
    // before the source goes or the copy reports done.
    for (const std::string& moved : {std::string(szNewPath), p.staging})
        if (kivo::SyncFolderOf(moved) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to sync the folder of %s, errno=%d/%m", moved.c_str(), errno);
            KVLIBC_ERR_SET(ERR_MOVE_FAILED);
            return -1;
        }
    if (!blKeepSource && SHAREIRemoveDir(szOldPath, 0) == -1)
        KIVO_LOG(LOG_ERR, "Failed to remove the dir which path =%s and type = [0]", szOldPath);
    return 0;
}

extern "C" int KIVOCopyDirMoveToExternal(const char *szOldPath, const char *szNewPath, int blKeepSource,
                                         const KIVOCOPYOPTION *pOpt)
{
    auto failed = [&](const char *what) {
        KIVO_LOG(LOG_ERR, "Failed to %s: oldpath = %s , newpath = %s, errno=0x%X\n", what, szOldPath ? szOldPath : "",
                 szNewPath ? szNewPath : "", KVLIBCErrGet());
        return -1;
    };
    if (!BothGiven(szOldPath, szNewPath))
        return failed("Copy share's data to @tmp");
    if (SamePlace(szOldPath, szNewPath)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return failed("Copy share's data to @tmp");
    }
    Paths p;
    std::optional<kivo::VolumeMoveLock> lock;
    if (!Begin(szOldPath, szNewPath, &p, &lock))
        return -1;
    if (KIVOCopyDirToExternal(szOldPath, szNewPath, pOpt) != 0)
        return failed("Copy share's data to @tmp");
    if (KIVOCopyDirFromTmp(szOldPath, szNewPath, blKeepSource) != 0)
        return failed("move share's data from @tmp");
    return 0;
}
