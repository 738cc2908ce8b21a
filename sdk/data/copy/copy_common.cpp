/*
 * Holds the steps that file and folder copies share: turning errno into SDK errors, noting a
 * cancel, choosing an owner, and carrying attributes, times, ACL and side data across. A move
 * tries MoveByRename first; its 1 sends the caller on to copy the data, after which the Apply and
 * Copy helpers finish the destination. Those helpers return nothing, so a lost attribute does not
 * fail the copy.
 */
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_eacopy.h"
#include "kivo_fs.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "platform_dosattr.h"

namespace kivo::copy {

// Returns -1 in every case, so callers can return its result directly; the error state is set
// before the callback runs.
int Failed(const KIVOCOPYOPTION *o, const char *szPath, int code)
{
    KVLIBC_ERR_SET(code);
    if (o && o->pfnError)
        o->pfnError(szPath, code);
    return -1;
}

int CreateError(int e)
{
    switch (e) {
    case EACCES:
    case EPERM: return ERR_PERMISSION_DENIED;
    case ENOENT: return ERR_NO_RECORD;
    case ENOSPC: return ERR_NO_SPACE;
    case EROFS: return ERR_READ_ONLY_FS;
    case ENAMETOOLONG: return ERR_PATH_TOO_LONG;
    case EDQUOT: return ERR_QUOTA_EXCEEDED;
    // Also the mark of an unforeseen errno: MakeTarget logs when it gets this code back.
    default: return ERR_CONVERSION;
    }
}

// A cancel sticks: once blCancelled is set the callback is not asked again, so the folder levels
// above stop too.
bool Cancelled(const KIVOCOPYOPTION *o, Walk *w)
{
    if (w->report.blCancelled)
        return true;
    if (o && o->pfnCancel && o->pfnCancel())
        w->report.blCancelled = 1;
    return w->report.blCancelled;
}

// Trailing and doubled slashes are dropped: "/a//b/" gives "/a", "/b" gives "/", and a bare "b"
// gives ".".
std::string DirName(const char *szPath)
{
    std::string p(szPath);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t s = p.rfind('/');
    if (s == std::string::npos)
        return ".";
    while (s > 0 && p[s - 1] == '/')
        --s;
    return s == 0 ? "/" : p.substr(0, s);
}

// With parent set, the folder holding szPath is asked instead, since a destination may not exist
// yet.
int FsTypeOf(const char *szPath, bool parent)
{
    const std::string p = parent ? DirName(szPath) : std::string(szPath);
    const int t = KIVOGetFSType(p.c_str(), 0);
    if (t >= 0)
        return t;
    const int e = errno;
    KIVO_LOG(LOG_ERR, "failed to statfs %s, reason=[(%d)%m]", p.c_str(), e);
    if (e == EIO || e == ENOENT || e == ENOTDIR)
        KVLIBC_ERR_SET(ERR_NO_RECORD);
    else if (e == EACCES)
        KVLIBC_ERR_SET(ERR_PERMISSION_DENIED);
    return -1;
}

// A 0 in the options means unset and takes the default, uid and gid each on its own.
void DefaultOwner(const KIVOCOPYOPTION *o, uid_t *uid, gid_t *gid)
{
    *uid = o && o->uid ? static_cast<uid_t>(o->uid) : KIVO_COPY_DEFAULT_UID;
    *gid = o && o->gid ? static_cast<gid_t>(o->gid) : KIVO_COPY_DEFAULT_GID;
}

// False means leave the owner alone: uid and gid are then unwritten, so test the result before
// using them.
bool OwnerOf(const struct stat &src, const KIVOCOPYOPTION *o, uid_t *uid, gid_t *gid)
{
    if (o && o->blKeepOwner == 1) {
        *uid = src.st_uid;
        *gid = src.st_gid;
        return true;
    }
    if (geteuid() != 0)
        return false;
    DefaultOwner(o, uid, gid);
    return true;
}

void ApplyOwner(int fd, const struct stat &src, const KIVOCOPYOPTION *o)
{
    uid_t uid;
    gid_t gid;
    if (OwnerOf(src, o, &uid, &gid) && fchown(fd, uid, gid) != 0)
        KIVO_LOG(LOG_ERR, "failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid, errno);
}

// Only bits set in the source are sent; one it lacks is not cleared on the destination.
void ApplyDosAttrs(int fd, const char *szSrc, const char *szDst, int logPrio)
{
    unsigned int attrs = 0;
    if (PlatformDosAttrGet(szSrc, &attrs) != 0)
        return;
    static const struct {
        unsigned int bit;
        int cmd;
        const char *name;
    } kBits[] = {{PLATFORM_DOS_ARCHIVE, PLATFORM_F_SETSMB_ARCHIVE, "F_SETSMB_ARCHIVE"},
                 {PLATFORM_DOS_HIDDEN, PLATFORM_F_SETSMB_HIDDEN, "F_SETSMB_HIDDEN"},
                 {PLATFORM_DOS_SYSTEM, PLATFORM_F_SETSMB_SYSTEM, "F_SETSMB_SYSTEM"}};
    for (const auto &b : kBits)
        if ((attrs & b.bit) && PlatformDosAttrFcntl(fd, b.cmd) != 0)
            KIVO_LOG(logPrio, "%s(%s): (errno:%d %m)", b.name, szDst, errno);
}

void ApplyTimes(int fd, const struct stat &src, unsigned int crtime, const char *szDst, bool dir)
{
    // On the descriptor: a link planted at the destination is never followed.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    if (futimens(fd, times) != 0) {
        if (dir)
            KIVO_LOG(LOG_ERR, "utime(2) error filename:%s", szDst);
        else
            KIVO_LOG(LOG_ERR, "utime(%s) (errno:%d %m)", szDst, errno);
    }
    // Callers preset crtime to 0 before asking the source, so a time that was never filled in is
    // not written.
    if (crtime != 0 && crtime != 0xFFFFFFFFu && PlatformCreateTimeSet(fd, crtime) != 0)
        KIVO_LOG(LOG_ERR, "KIVOUtime(%s): (errno:%d %m)", szDst, errno);
}

void CopyAcl(const KIVOCOPYOPTION *o, const char *szSrc, const char *szDst)
{
    if (!o || !o->blCopyACL)
        return;
    // The ACL tool reads its paths by their places and has no end of options.
    if (szSrc[0] == '-' || szDst[0] == '-') {
        KIVO_LOG(LOG_ERR, "ACL not copied: [%s] or [%s] reads as an option", szSrc, szDst);
        return;
    }
    const int r = KVLIBCExec(KIVO_COPY_ACL_TOOL, "-copy", szSrc, szDst, nullptr);
    if (r < 0 || r == 255)
        KIVO_LOG(LOG_ERR, "Failed to copy ACL from [%s] to [%s]", szSrc, szDst);
}

void CopySideData(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *o, int srcFs, int dstFs,
                  int fileIndexNotice)
{
    // The last argument is the option turned round: blNoMediaIndex 1 passes 0, while no options at
    // all passes 1.
    KIVOEACopy(szSrc, szDst, Moving(o), o ? o->blCopyOldEADir : 0, srcFs, dstFs, fileIndexNotice,
               o && o->blNoMediaIndex == 1 ? 0 : 1);
}

// Returns 0 when renamed, -1 on failure, and 1 when the caller must copy instead: across devices,
// or for a folder whose target is busy or already has entries to merge with.
int MoveByRename(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *o, int srcFs, int dstFs,
                 int fileIndexNotice, bool dir)
{
    if (rename(szSrc, szDst) == 0) {
        struct stat st;
        if (lstat(szDst, &st) != 0) {
            KIVO_LOG(LOG_ERR, "failed to get size of [%s], reason=[(%d)%m]", szDst, errno);
            return -1;
        }
        // A rename keeps the old owner, so root gives a file the default one, as a copy would get.
        if (!dir && srcFs != FS_TYPE_VFAT && !(o && o->blKeepOwner == 1) && geteuid() == 0) {
            uid_t uid;
            gid_t gid;
            DefaultOwner(o, &uid, &gid);
            // lchown: what was renamed may be a link, never its target.
            if (lchown(szDst, uid, gid) != 0)
                KIVO_LOG(LOG_ERR, "failed to chown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid, errno);
        }
        // No data passes through here, so the whole size is reported in one call, measured at the
        // new name because the old one is gone.
        if (o && o->pfnProgress)
            o->pfnProgress(dir ? KIVOFSGetDirSize(szDst) : static_cast<uint64_t>(st.st_size), 0);
        CopySideData(szSrc, szDst, o, srcFs, dstFs, fileIndexNotice);
        return 0;
    }
    const int e = errno;
    if (e == EXDEV || (dir && (e == EBUSY || e == ENOTEMPTY || e == EEXIST)))
        return 1;
    // Stays as it is for an unforeseen errno, which is logged below; for a folder that includes
    // EISDIR and ENAMETOOLONG.
    int code = ERR_CONVERSION;
    switch (e) {
    case EACCES:
    case EROFS:
    case EPERM: code = ERR_PERMISSION_DENIED; break;
    case ENOENT: code = ERR_NO_SUCH_FILE; break;
    case EISDIR:
        if (!dir)
            code = ERR_IS_A_DIRECTORY;
        break;
    case ENAMETOOLONG:
        if (!dir)
            code = ERR_PATH_TOO_LONG;
        break;
    }
    // A file's foreseen refusals are its caller's to tell; a folder's are logged as well.
    errno = e;
    if (code == ERR_CONVERSION && dir)
        KIVO_LOG(LOG_ERR, "rename [%s] to [%s] fail reason[(%d)%m]", szSrc, szDst, e);
    else if (code == ERR_CONVERSION)
        KIVO_LOG(LOG_ERR, "rename [%s] to [%s] fail (%d)%m", szSrc, szDst, e);
    else if (dir)
        KIVO_LOG(LOG_ERR, "rename fail from(%s) to(%s) reason[(%d)%m]", szSrc, szDst, e);
    KVLIBC_ERR_SET(code);
    return -1;
}

}  // namespace kivo::copy
