/*
 * Moves a file's side data along when the file is renamed. On file systems with companions,
 * RenameCompanion moves the "._" file and then the old folder. On others, RenameSideFile runs for
 * the resource file, the stream file and the old folder in turn. Having nothing to move is
 * success, and Notify is called even when a move failed.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::ea;

namespace {

// Two names can reach one entry, for example when they differ only in case on a volume that
// ignores case. Clearing the target first would then delete the source, so callers ask here. Links
// are compared as themselves, and a missing path gives false.
bool SameFile(const char *a, const char *b)
{
    struct stat sa, sb;
    return lstat(a, &sa) == 0 && lstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Moves one side file (bFlat 1, of a kind) or the old per-file folder of
// the old name to the new one. 0, or -1.
int RenameSideFile(bool bFlat, const char *szOld, const char *szNew, const char *szKind)
{
    char src[4096], dst[4096];
    if (bFlat) {
        // Side data is brought to the flat layout first, so the source path below is the current
        // one. A result of 2 ends the move as a success.
        const int up = KIVOEAUpgrade(szOld, szKind);
        if (up == 2)
            return 0;
        if (up < 0 || EAPath(1, szOld, szKind, src, sizeof src) != 0 || EAPath(1, szNew, szKind, dst, sizeof dst) != 0)
            return -1;
        if (!Exists(src))
            return 0;
    } else {
        if (EADirPath(0, szOld, src, sizeof src) != 0 || EADirPath(0, szNew, dst, sizeof dst) != 0)
            return -1;
        if (!Exists(src))
            return 0;
    }
    // rename does not create folders, so the target's side directory must be there first. For the
    // old layout an existing dst proves that it is.
    if ((bFlat || !Exists(dst)) && KIVOEAMkdir(0, kivo::FolderOf(dst).c_str()) != 0)
        return -1;
    // rename cannot replace a directory that has entries, so an old folder already at the new name
    // is removed, unless it is the source itself.
    if (!bFlat && Exists(dst) && !SameFile(src, dst) && RemoveOldLayout(szNew) != 0)
        return -1;
    if (rename(src, dst) != 0) {
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        return -1;
    }
    // The move may have emptied the old side directory. The result is ignored, because a folder
    // still holding other files is meant to stay.
    EARemoveEADir(src);
    return 0;
}

// The "._" companion follows the file, and the old folder with it.
int RenameCompanion(const char *szOld, const char *szNew)
{
    char oldAd[4096], newAd[4096];
    // If either name is too long for a "._" prefix, the call ends as a success with nothing moved.
    if (EAADPath(szOld, oldAd, sizeof oldAd) != 0 || EAADPath(szNew, newAd, sizeof newAd) != 0)
        return KVLIBCErrGet() == ERR_PATH_TOO_LONG ? 0 : -1;
    if (Exists(oldAd)) {
        // A companion left at the new name belongs to a file being replaced, so it goes before the
        // move.
        if (Exists(newAd) && !SameFile(oldAd, newAd) && unlink(newAd) != 0) {
            KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
            return -1;
        }
        if (rename(oldAd, newAd) != 0) {
            KVLIBC_ERR_SET(ERR_RENAME_FAILED);
            return -1;
        }
    }
    return RenameSideFile(false, szOld, szNew, nullptr);
}

}  // namespace

extern "C" int KIVOEARename(const char *szOldPath, const char *szNewPath, int fsType, const int *pIndexFlags)
{
    if (!szOldPath || !szNewPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The new path is asked, as it is the one under which the file is known after the rename.
    if (fsType == -1 && (fsType = ParentFsType(szNewPath)) < 0) {
        KIVO_LOG(LOG_ERR, "Fail to detect FileSystem type. Need ABSOLUTE PATH.");
        return -1;
    }
    int r;
    if (Companions(fsType)) {
        r = RenameCompanion(szOldPath, szNewPath);
        Notify(szNewPath, szOldPath, 4, 4, pIndexFlags);
        return r;
    }
    // The results are added up, so all three moves are tried even if one fails: 0, -1 and -1 make
    // -2, which is returned as -1.
    r = RenameSideFile(true, szOldPath, szNewPath, SZ_EA_KIND_RESOURCE);
    r += RenameSideFile(true, szOldPath, szNewPath, SZ_EA_KIND_STREAM);
    r += RenameSideFile(false, szOldPath, szNewPath, nullptr);
    Notify(szNewPath, szOldPath, 4, 4, pIndexFlags);
    EAISetArchive(szNewPath);
    return r < 0 ? -1 : 0;
}
