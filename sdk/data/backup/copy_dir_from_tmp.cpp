/*
 * Puts a finished copy from the staging folder in its final place and then deletes the source,
 * unless it is to be kept. The staging folder must have been filled for the same destination
 * beforehand, since its path is derived from szNewPath. The source goes last, after the move and
 * the folder syncs have succeeded.
 */
#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_sdk_error.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

using kivo::backup::dir_move::Begin;
using kivo::backup::dir_move::Paths;

extern "C" int KIVOCopyDirFromTmp(const char *szOldPath, const char *szNewPath, int blKeepSource)
{
    Paths p;
    std::optional<kivo::VolumeMoveLock> lock;
    if (!Begin(szOldPath, szNewPath, &p, &lock))
        return -1;
    // The cleanup may set an error of its own, so the code is saved before it and put back after.
    auto fail = [&] {
        const int code = KVLIBCErrGet();
        if (SHAREIRemoveDir(p.staging.c_str(), 0) == -1)
            KIVO_LOG(LOG_ERR, "Failed to remove the dir which path = %s and type = [0]", p.staging.c_str());
        KVLIBC_ERR_SET(code);
        return -1;
    };
    // A folder still at the target would make mv place the copy inside it, as in photo/photo.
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
            // Returns without the cleanup, as the copy has already left the staging folder; the
            // source is kept.
            return -1;
        }
    // A source that can't be removed is just logged: the copy is in place, so the call still
    // returns 0.
    if (!blKeepSource && SHAREIRemoveDir(szOldPath, 0) == -1)
        KIVO_LOG(LOG_ERR, "Failed to remove the dir which path =%s and type = [0]", szOldPath);
    return 0;
}
