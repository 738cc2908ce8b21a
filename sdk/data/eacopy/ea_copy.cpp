/*
 * Copies or moves the side files that hold an entry's extended attributes from szSrc's place to
 * szDst's. KIVOEACopy settles the kind of both file systems and takes one of four routes between
 * companion files and stream files. The route leaves in lastSrc the source file it dealt with,
 * which a move needs for its clean-up. CopyOldDir then handles the older per-file folder, and
 * AfterCopy runs last, only when all before it answered 0.
 */
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "kivo_copy.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_ea.h"
#include "kivo_eacopy.h"
#include "kivo_fs.h"
#include "kivo_index.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

namespace {

// These kinds keep side data in one companion file (EAADPath); the others use a file for each kind
// of stream (EAPath).
bool Companions(int type)
{
    return type == KIVO_EA_FS_FAT || type == KIVO_EA_FS_NTFS;
}

// lstat, so a dangling link exists too; any failure to look counts as absent.
bool Exists(const char *p)
{
    struct stat st;
    return lstat(p, &st) == 0;
}

// With parent set the folder is asked, so the path itself need not exist yet, but it must contain
// a slash.
int Detect(const char *path, bool parent)
{
    std::string p(path);
    if (parent) {
        const size_t slash = p.rfind('/');
        if (slash == std::string::npos) {
            KIVO_LOG(LOG_ERR, "(%s) Failed to strrchr '/' of %s, reason=%s.\n", "KIVOEACopy", path, std::strerror(errno));
            return -1;
        }
        p = kivo::FolderOf(p);
    }
    const int t = KIVOGetFSType(p.c_str(), 0);
    if (t < 0)
        KIVO_LOG(LOG_ERR, "(%s) Failed to get fs type of %s.\n", "KIVOEACopy", p.c_str());
    return t;
}

// The old per-file folder: a fresh one at the target, its files moved or
// copied. The last upgrade's answer, or the failure that ended it.
int CopyOldDir(const char *src, const char *dst, bool bMove, int result, std::string *pLastSrc)
{
    char old[4096], target[4096];
    if (EADirPath(0, src, old, sizeof old) != 0)
        return result;
    // Having no old folder is success whatever result was, so a failed upgrade passed in by
    // StreamToStream is dropped here.
    if (!Exists(old))
        return 0;
    // The source keeps its side data when the target cannot take them.
    if (EAIPrepareDir(0, dst, target, sizeof target) != 0)
        return result;
    kivo::UniqueDir d(opendir(old));
    if (!d) {
        KIVO_LOG(LOG_ERR, "Failed to opendir %s, reason = %s.", old, std::strerror(errno));
        return result;
    }
    while (dirent *e = readdir(d.get())) {
        if (e->d_type != DT_REG)
            continue;
        const std::string from = std::string(old) + "/" + e->d_name, to = std::string(target) + "/" + e->d_name;
        const int r = bMove ? KVLIBCExec("/bin/mv", "-f", from.c_str(), to.c_str(), nullptr)
                            : EACopyAdouble(from.c_str(), to.c_str(), KIVO_EA_AD_COPY);
        if (r != 0)
            KIVO_LOG(LOG_ERR, "Failed to cp -f %s. %m", from.c_str());
        else
            chmod(to.c_str(), 0777);
        if (bMove && Exists(from.c_str()))
            KVLIBCExec("/bin/rm", "-rf", from.c_str(), nullptr, nullptr);
    }
    d.reset();
    if (bMove) {
        // rmdir takes only an empty folder: a subfolder the loop passed over keeps it on disk,
        // which is logged and not returned. The folder then replaces the stream file as the last
        // source, and AfterCopy hands it to EARemoveEADir.
        if (rmdir(old) != 0 && errno != ENOENT)
            KIVO_LOG(LOG_ERR, "Failed to rm -rf %s. %m", old);
        *pLastSrc = old;
    }
    return 0;
}

// Each way of the attribute files between kinds of file system: -1 failure,
// 1 done (a name too long for the companion files), else 0 with lastSrc the
// last source file.
int CompanionToCompanion(const char *szSrc, const char *szDst, std::string &lastSrc)
{
    char a[4096], b[4096];
    if (EAADPath(szSrc, a, sizeof a) != 0 || EAADPath(szDst, b, sizeof b) != 0) {
        // Only a name too long is forgiven: the 1 makes KIVOEACopy end with 0, the entry going
        // without its side data.
        if (KVLIBCErrGet() != ERR_PATH_TOO_LONG)
            return -1;
        KIVO_LOG(LOG_ERR, "filename too long: [%s].", szDst);
        return 1;
    }
    if (Exists(a) && EACopyAdouble(a, b, KIVO_EA_AD_COPY) != 0) {
        KIVO_LOG(LOG_ERR, "(%s) Failed to cp -f %s.\n", "KIVOEACopy", a);
        return -1;
    }
    // Set even when the source has no companion, so the later unlink has to accept ENOENT.
    lastSrc = a;
    return 0;
}

int CompanionToResource(const char *szSrc, const char *szDst, std::string &lastSrc)
{
    char a[4096], b[4096], dir[4096];
    if (EAADPath(szSrc, a, sizeof a) != 0 || EAPath(1, szDst, SZ_EA_KIND_RESOURCE, b, sizeof b) != 0) {
        if (KVLIBCErrGet() != ERR_PATH_TOO_LONG) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Fail to generate path.");
            return -1;
        }
        KIVO_LOG(LOG_ERR, "filename too long: [%s].", szDst);
        return 1;
    }
    if (Exists(a)) {
        // The folder must be ready before the copy writes b into it; a source without a companion
        // does not get this far.
        if (EAIPrepareDir(1, szDst, dir, sizeof dir) != 0)
            return -1;
        if (const int r = EACopyAdouble(a, b, KIVO_EA_AD_TO_RESOURCE); r < 0) {
            KIVO_LOG(LOG_ERR, "Failed to copy %s to %s, reason = %d.\n", a, b, r);
            return -1;
        }
    }
    lastSrc = a;
    return 0;
}

int ResourceToCompanion(const char *szSrc, const char *szDst, int bMove, int bCopyOldDir, std::string &lastSrc)
{
    char a[4096], b[4096];
    // The upgrade comes before the path is used, as its answer decides whether there is a resource
    // file to convert.
    const int up = KIVOEAUpgrade(szSrc, SZ_EA_KIND_RESOURCE);
    if (up < 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Fail to upgrade %s. KivoErr=", szSrc);
        return -1;
    }
    if (EAPath(1, szSrc, SZ_EA_KIND_RESOURCE, a, sizeof a) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to generate path of %s.", szSrc);
        return -1;
    }
    // An answer of 2 skips the conversion only; a move still removes the source stream below.
    if (up != 2) {
        char ad[4096];
        if (EAADPath(szDst, ad, sizeof ad) != 0) {
            if (KVLIBCErrGet() != ERR_PATH_TOO_LONG)
                return -1;
            KIVO_LOG(LOG_ERR, "filename too long: [%s].", szDst);
            return 1;
        }
        // The companion may land on FAT, so a name such as a?b is written as a-b.
        if (KIVOStrReplaceFatReservedChar(ad, b, sizeof b) != 0)
            return -1;
        if (const int r = EACopyAdouble(a, b, KIVO_EA_AD_TO_COMPANION); r < 0) {
            KIVO_LOG(LOG_ERR, "Failed to copy %s to %s, reason = %d.", a, b, r);
            return -1;
        }
    }
    // A companion has no place for the stream's attributes: they go with the source.
    if (bMove)
        EAIRemoveSrcStream(szSrc, !bCopyOldDir);
    lastSrc = a;
    return 0;
}

// Between file systems of streams: CopyOldDir's answer.
int StreamToStream(const char *szSrc, const char *szDst, int bMove, std::string &lastSrc)
{
    int lastUpgrade = 0;
    char a[4096], b[4096], dir[4096];
    // Each kind stands alone: a failed upgrade, path or copy goes on to the next. lastUpgrade ends
    // as the answer for the second kind, whatever the first one gave.
    for (const char *kind : {SZ_EA_KIND_RESOURCE, SZ_EA_KIND_STREAM}) {
        lastUpgrade = KIVOEAUpgrade(szSrc, kind);
        if (lastUpgrade != 0 && lastUpgrade != 1)
            continue;
        if (EAPath(1, szSrc, kind, a, sizeof a) != 0 || EAPath(1, szDst, kind, b, sizeof b) != 0 ||
            EAIPrepareDir(1, szDst, dir, sizeof dir) != 0)
            continue;
        if (EACopyAdouble(a, b, KIVO_EA_AD_COPY) != 0)
            KIVO_LOG(LOG_ERR, "Failed to cp -f %s.", a);
        else if (bMove)
            unlink(a);
        // Reached only once both paths and the target folder are there, so lastSrc stays empty if
        // neither kind got this far and CopyOldDir moved nothing.
        lastSrc = a;
    }
    return CopyOldDir(szSrc, szDst, bMove, lastUpgrade, &lastSrc);
}

// The source's attribute folder after a move, and the indexes told.
void AfterCopy(const char *szSrc, const char *szDst, const std::string &lastSrc, int bMove, int bFileIndex,
               int bMediaIndex)
{
    const int flags[2] = {bFileIndex ? 1 : 0, bMediaIndex ? 1 : 0};
    if (bMove) {
        // An empty name means no source side file was dealt with, so there is no folder to remove.
        if (!lastSrc.empty())
            EARemoveEADir(lastSrc.c_str());
        if (flags[1])
            KIVOEAIndexNotify(szDst, szSrc, 4);
        // The source's tree leaves the file index before the destination is added below.
        if (flags[0])
            KIVOIndexFindexAdd(szSrc, nullptr, KIVO_FINDEX_DEL_TREE);
    } else if (flags[1]) {
        struct stat st;
        // A folder is told as 3 and anything else as 1, also when stat fails. stat follows links,
        // so a link to a folder counts as a folder.
        KIVOEAIndexNotify(szDst, nullptr, stat(szDst, &st) == 0 && S_ISDIR(st.st_mode) ? 3 : 1);
    }
    if (flags[0])
        KIVOIndexFindexAdd(szDst, nullptr, KIVO_FINDEX_ADD);
    EAISetArchive(szDst);
}

}  // namespace

// Returns 0 or -1, or StreamToStream's answer unchanged, which can be an upgrade result other than
// these.
extern "C" int KIVOEACopy(const char *szSrc, const char *szDst, int bMove, int bCopyOldDir, int srcFsType,
                          int dstFsType, int bFileIndex, int bMediaIndex)
{
    if (!szSrc || !szDst) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A type of -1 asks for detection: the source by its own path, the destination by its folder.
    if (srcFsType == -1 && (srcFsType = Detect(szSrc, false)) < 0)
        return -1;
    if (dstFsType == -1 && (dstFsType = Detect(szDst, true)) < 0)
        return -1;
    const bool S = Companions(srcFsType), D = Companions(dstFsType);
    std::string lastSrc;
    if (S || D) {
        const int r = S && D ? CompanionToCompanion(szSrc, szDst, lastSrc)
                      : S    ? CompanionToResource(szSrc, szDst, lastSrc)
                             : ResourceToCompanion(szSrc, szDst, bMove, bCopyOldDir, lastSrc);
        // A name too long (1) ends as success, but before the unlink and AfterCopy: nothing was
        // copied, so the source keeps its data and the indexes are not told.
        if (r != 0)
            return r < 0 ? -1 : 0;
        // Only after the route succeeded, or a move would lose the sole copy. A failed unlink sets
        // the error code but does not stop the rest.
        if (bMove && unlink(lastSrc.c_str()) != 0 && errno != ENOENT)
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        // The flag matters on this branch; StreamToStream tries the old folder regardless. The -1
        // makes a failure to prepare or open the folder an error here, where StreamToStream would
        // pass its upgrade answer.
        if (bCopyOldDir) {
            const int r2 = CopyOldDir(szSrc, szDst, bMove, -1, &lastSrc);
            if (r2 != 0)
                return r2;
        }
    } else if (const int r = StreamToStream(szSrc, szDst, bMove, lastSrc); r != 0) {
        return r;
    }
    AfterCopy(szSrc, szDst, lastSrc, bMove, bFileIndex, bMediaIndex);
    return 0;
}
