/*
 * Moves a share's folder tree between volumes by copying it, putting the copy on disk and then
 * removing the old tree. A step argument picks the route: a copy into "@tmp" of the new volume,
 * the rename from there to the final name, both in a row, a cleanup of "@tmp", or a direct copy to
 * the final name. The first step leaves its result at a path computed from the new path alone, and
 * the later steps find it by computing the same path again. The steps through "@tmp" therefore run
 * under a lock on the new volume. Failures return -1, and most set an error code.
 */
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_copy.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/volume_move_lock.h"
#include "kivo_ea.h"
#include "kivo_mount_vol.h"
#include "kvlib_exec.h"

namespace kivo::shareset {
namespace {

// Tests the first seven characters and nothing more, so "/volume1/a" and "/volume2/a" pass while
// "/mnt/a" fails. The volume and base name are worked out later by the path helpers.
bool ArePathsGiven(const char *szOld, const char *szNew)
{
    if (!szOld || !szNew) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_ERR, "Parameters error.");
        return false;
    }
    if (std::strncmp(szOld, "/volume", 7) != 0 || std::strncmp(szNew, "/volume", 7) != 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    return true;
}

// "<volume of N>/@tmp/<base name of N>".
bool TmpPathGet(const char *szNew, std::string& volume, std::string& tmp)
{
    std::string base;
    if (!ShareMovePathVolumeGet(szNew, volume) || !ShareMovePathBaseGet(szNew, base)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    // For "/volume2/photo" this gives "/volume2/@tmp/photo", and "/volume2/@database/mysql" gives
    // "/volume2/@tmp/mysql". Folders between the volume and the base name drop out, so two targets
    // with one base name share a single place in "@tmp".
    tmp = volume + "/@tmp/" + base;
    return true;
}

// Asked before anything is created or removed on the target. The error code tells a volume that is
// missing or not mounted from one that is mounted but takes no writes.
bool VolumeIsWritable(const std::string& volume)
{
    KIVOVOLINFOLIST info{};
    if (KIVOMountVolInfoGet(volume.c_str(), &info) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get volume info = %s, kivoerr=[0x%04X]", volume.c_str(), KVLIBCErrGet());
        KVLIBC_ERR_SET(ERR_VOLUME_NOT_MOUNTED);
        return false;
    }
    if (!info.blMounted) {
        KIVO_LOG(LOG_ERR, "Failed to get volume info = %s, kivoerr=[0x%04X]", volume.c_str(), ERR_VOLUME_NOT_MOUNTED);
        KVLIBC_ERR_SET(ERR_VOLUME_NOT_MOUNTED);
        return false;
    }
    if (!info.blWritable) {
        KVLIBC_ERR_SET(ERR_READ_ONLY_FS);
        KIVO_LOG(LOG_ERR, "%s is crashed", volume.c_str());
        return false;
    }
    return true;
}

// The folders holding these paths put on disk; false after logging.
bool FoldersSynced(std::initializer_list<std::string> paths)
{
    for (const std::string& path : paths)
        if (kivo::SyncFolderOf(path) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to sync the folder of %s, errno=%d/%m", path.c_str(), errno);
            return false;
        }
    return true;
}

}  // namespace

// The whole tree with each file's ACL, never a rename: the source must stay
// whole until the copy is in place. A copy that skipped an entry is no copy
// of the share: the old tree would be removed without it.
int ShareCopyWhole(const char *szFrom, const char *szTo, KIVOCOPYOPTION *pOpt, bool bOverwrite)
{
    // The caller's own options are changed here and stay changed after the return. Overwriting is
    // set in the local copy instead, so it does not leak into the caller's later copies.
    if (pOpt) {
        pOpt->blMove = 0;
        pOpt->blCopyACL = 1;
    }
    KIVOCOPYOPTION over = pOpt ? *pOpt : KIVOCOPYOPTION{};
    over.blOverwrite = 1;
    KIVOCOPYREPORT report{};
    if (KIVOFileCopyDirectoryReport(szFrom, szTo, bOverwrite ? &over : pOpt, &report) != 0)
        return -1;
    // A copy call that returns 0 can still have failed entries or have been cancelled, so the
    // report decides whether the result counts as a full copy.
    if (report.cFailed || report.blCancelled) {
        KVLIBC_ERR_SET(ERR_COPY_FAILED);
        return -1;
    }
    // Through an eCryptfs mount the bytes land in the volume beneath it,
    // which a sync of the mount (the copy's own) leaves in the cache.
    std::string volume;
    struct stat to, below;
    // Differing device numbers mean that the target lies on a file system mounted over the volume.
    // With equal numbers the extra sync is skipped.
    if (ShareMovePathVolumeGet(szTo, volume) && ::stat(szTo, &to) == 0 && ::stat(volume.c_str(), &below) == 0 &&
        to.st_dev != below.st_dev && kivo::SyncFileSystemOf(volume.c_str()) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to sync %s, errno=%d/%m", volume.c_str(), errno);
        KVLIBC_ERR_SET(ERR_COPY_FAILED);
        return -1;
    }
    return 0;
}

namespace {

int ShareMoveCopyToTmp(const char *szOld, const char *szNew, KIVOCOPYOPTION *pOpt)
{
    // Both paths must pass here before the old tree is read or "@tmp" is touched, and
    // SHARE_MOVE_ALL relies on it for its later log line.
    if (!ArePathsGiven(szOld, szNew))
        return -1;
    std::string volume, tmp;
    if (!TmpPathGet(szNew, volume, tmp) || !VolumeIsWritable(volume))
        return -1;
    const std::string tmpDir = volume + "/@tmp";
    // The 1 keeps an "@tmp" that is already there, which may hold other folders; with 0 its whole
    // content would be removed first.
    if (KIVOShareSetDestFolder(tmpDir.c_str(), 1, 0777) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to mkdir = %s, kivoerr=[0x%04X]", tmpDir.c_str(), KVLIBCErrGet());
        KVLIBC_ERR_SET(ERR_MKDIR_FAILED);
        return -1;
    }
    // A copy left by an earlier, broken run would mix with the new one, since the copy below runs
    // without forcing an overwrite.
    if (SHAREIRemoveDir(tmp.c_str(), 0) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to clean share at path : %s, kivoerr=[0x%04X]", tmp.c_str(), KVLIBCErrGet());
        KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
        return -1;
    }
    if (ShareCopyWhole(szOld, tmp.c_str(), pOpt, false) != 0) {
        // The code is read before the half-made copy is removed, because the removal may set one
        // of its own and the log would then name the wrong failure.
        const int err = KVLIBCErrGet();
        SHAREIRemoveDir(tmp.c_str(), 0);
        KIVO_LOG(LOG_ERR, "Failed to copy share to other volume:%s, szDestPath:%s, kivoerr=[0x%04X]", szOld,
                 tmp.c_str(), err);
        KVLIBC_ERR_SET(ERR_COPY_FAILED);
        return -1;
    }
    return 0;
}

// The parent of the database folder: a directory stays, anything else in
// its place goes.
bool ShareMoveParentMkdir(const std::string& dir)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link to a directory counts as something else and
    // is unlinked rather than used as the parent.
    if (::lstat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        ::unlink(dir.c_str());
    }
    // The unlink above is not checked on its own: if the old entry is still there, this mkdir
    // fails with EEXIST and the failure is reported here.
    if (::mkdir(dir.c_str(), 0700) == 0)
        return true;
    KVLIBC_ERR_SET(errno == ENOSPC ? ERR_NO_SPACE : ERR_MKDIR_FAILED);
    KIVO_LOG(LOG_ERR, "Failed to mkdir : %s , reason=%m", dir.c_str());
    return false;
}

}  // namespace

// Second half of the move: it expects the finished copy at the "@tmp" path of szNew. The order is
// clear the target, rename, carry over the EA, mode and ACL, sync the folders, and last remove the
// old tree.
int ShareMoveFromTmp(const char *szOld, const char *szNew, bool bRemoveOld)
{
    if (!ArePathsGiven(szOld, szNew))
        return -1;
    std::string volume, tmp, base;
    if (!TmpPathGet(szNew, volume, tmp))
        return -1;
    ShareMovePathBaseGet(szNew, base);
    // rename() replaces a directory only when it is empty, so whatever stands at the new path has
    // to go first.
    if (SHAREIRemoveDir(szNew, 0) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to clean share at path : %s, kivoerr=[0x%04X]", szNew, KVLIBCErrGet());
        KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
        return -1;
    }
    // For "/volume2/@database/mysql" the base is "mysql" and the parent to make is
    // "/volume2/@database". Other targets get no parent made for them, so theirs must exist
    // already.
    const bool database = base == "mysql" && std::strstr(szNew, "@database");
    if (database && !ShareMoveParentMkdir(ShareMovePathDirGet(szNew))) {
        KIVO_LOG(LOG_ERR, "Failed to clean share at path : %s, kivoerr=[0x%04X]", szNew, KVLIBCErrGet());
        KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
        return -1;
    }
    // Source and target lie under the same volume path, so the full tree appears under its final
    // name in one step instead of growing there file by file.
    if (::rename(tmp.c_str(), szNew) != 0) {
        // Saved at once, since the logging and the cleanup below can change errno. The old tree
        // has not been touched at this point, so dropping the copy loses no data.
        const int err = errno;
        KIVO_LOG(LOG_ERR, "Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m", tmp.c_str(),
                 szNew, err);
        SHAREIRemoveDir(tmp.c_str(), 0);
        KVLIBC_ERR_SET(ERR_MOVE_FAILED);
        return -1;
    }
    // From here on the folder already carries its final name. A failure returns before the old
    // tree is removed, so both trees then exist.
    if (KIVOEARename(tmp.c_str(), szNew, -1, nullptr) != 0)
        return -1;
    // The database folder is closed to everyone but its owner and gets no ACL copied. A normal
    // share is opened to 0777 and then takes the ACL of the old folder, which must therefore still
    // exist at this point.
    if (database) {
        ::chmod(szNew, 0700);
    } else {
        ::chmod(szNew, 0777);
        if (KVLIBCExec("/usr/kivo/bin/kivoacltool", "-copy", szOld, szNew, nullptr) != 0)
            KIVO_LOG(LOG_ERR, "Failed to copy ACL from [%s] to [%s]", szOld, szNew);
    }
    KIVO_LOG(LOG_DEBUG, "[%s][%s]", szOld, szNew);
    // The copy is on disk (the copy syncs it); its name must be too before
    // the old tree goes or the move reports done.
    if (!FoldersSynced({szNew, tmp})) {
        KVLIBC_ERR_SET(ERR_MOVE_FAILED);
        return -1;
    }
    // Equal paths are left alone, as removing the old one would delete the tree just put in place.
    // A failed removal is logged and the move still counts as done.
    if (bRemoveOld && std::strcmp(szOld, szNew) != 0 && SHAREIRemoveDir(szOld, 0) < 0)
        KIVO_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type=[0]", szOld);
    return 0;
}

namespace {

int ShareMoveTmpClean(const char *szNew)
{
    // Checked before TmpPathGet, which turns the pointer into a string_view; doing that with null
    // is undefined.
    if (!szNew) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_ERR, "Parameters error.");
        return -1;
    }
    std::string volume, tmp;
    if (!TmpPathGet(szNew, volume, tmp))
        return -1;
    if (SHAREIRemoveDir(tmp.c_str(), 0) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to remove the dir which path =%s and type = [0]", tmp.c_str());
        return -1;
    }
    return 0;
}

// Copies straight to the final name without "@tmp", so a partial tree can be seen there while it
// runs, and a failed copy is not removed here.
int ShareMoveCopyDirect(const char *szOld, const char *szNew, KIVOCOPYOPTION *pOpt)
{
    if (!ArePathsGiven(szOld, szNew))
        return -1;
    std::string volume;
    if (!ShareMovePathVolumeGet(szNew, volume)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!VolumeIsWritable(volume))
        return -1;
    if (ShareCopyWhole(szOld, szNew, pOpt, false) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to copy share to other volume:%s, szDestPath:%s, kivoerr=[0x%04X]", szOld, szNew,
                 KVLIBCErrGet());
        KVLIBC_ERR_SET(ERR_COPY_FAILED);
        return -1;
    }
    // The copy's own name goes to disk before the old tree is put aside.
    if (!FoldersSynced({szNew})) {
        KVLIBC_ERR_SET(ERR_COPY_FAILED);
        return -1;
    }
    // The old folder is first renamed into "@tmp" of its own volume and then deleted there, so its
    // name vanishes at once instead of showing a shrinking tree. Failures are logged only, because
    // the new copy is already complete and on disk.
    char aside[4096];
    if (KIVOShareMove2Tmp(szOld, aside, sizeof(aside)) != 0)
        KIVO_LOG(LOG_ERR, "Move %s to @tmp failed. kivoerr=0x%04x", szOld, KVLIBCErrGet());
    else if (SHAREIRemoveDir(aside, 0) < 0)
        KIVO_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type = [0]", aside);
    return 0;
}

}  // namespace
}  // namespace kivo::shareset

extern "C" int KIVOShareMove(const char *szOldPath, const char *szNewPath, int step, KIVOCOPYOPTION *pOpt)
{
    using namespace kivo::shareset;
    // The steps through "@tmp" of the new volume hold that volume: another
    // move into it would clear the copy there.
    std::optional<kivo::VolumeMoveLock> lock;
    // SHARE_MOVE_DIRECT does not use "@tmp" of the new volume and so takes no lock. A null new
    // path skips the lock too, and each of these steps then rejects it by itself. The lock lives
    // until the function returns, so SHARE_MOVE_ALL holds it across both halves.
    if (szNewPath && (step == SHARE_MOVE_TO_TMP || step == SHARE_MOVE_FROM_TMP || step == SHARE_MOVE_ALL ||
                      step == SHARE_MOVE_TMP_CLEAN)) {
        lock.emplace(szNewPath);
        if (!*lock) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to lock the moves into the volume of %s", szNewPath);
            return -1;
        }
    }
    switch (step) {
    case SHARE_MOVE_TO_TMP:
        return ShareMoveCopyToTmp(szOldPath, szNewPath, pOpt);
    case SHARE_MOVE_FROM_TMP:
        return ShareMoveFromTmp(szOldPath, szNewPath, true);
    case SHARE_MOVE_ALL:
        if (ShareMoveCopyToTmp(szOldPath, szNewPath, pOpt) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
                     szOldPath ? szOldPath : "", szNewPath ? szNewPath : "", KVLIBCErrGet());
        } else if (ShareMoveFromTmp(szOldPath, szNewPath, true) == 0) {
            return 0;
        } else {
            // Both paths are known to be non-null here, since the copy step succeeded; the branch
            // above has to guard against null.
            KIVO_LOG(LOG_ERR, "Failed to move share's data from @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
                     szOldPath, szNewPath, KVLIBCErrGet());
        }
        if (szNewPath) {
            // The cleanup can set an error code of its own, so the code of the real failure is
            // kept and put back for the caller.
            const int err = KVLIBCErrGet();
            ShareMoveTmpClean(szNewPath);
            KVLIBCErrSetCode(err);
        }
        return -1;
    case SHARE_MOVE_TMP_CLEAN:
        return ShareMoveTmpClean(szNewPath);
    case SHARE_MOVE_DIRECT:
        return ShareMoveCopyDirect(szOldPath, szNewPath, pOpt);
    default:
        return -1;
    }
}
