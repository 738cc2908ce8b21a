#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_fs.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"

namespace {

using kivo::copy::CreateError;
using kivo::copy::Failed;
using kivo::copy::Moving;
using kivo::copy::Overwriting;

// The destination cannot hold this kind of entry: the tree is not whole
// without it, which its caller must learn.
int Uncopyable(const KIVOCOPYOPTION *o, const char *szSrc, const char *szDst)
{
    KIVO_LOG(LOG_ERR, "cannot copy [%s] to [%s]: the destination cannot hold it", szSrc, szDst);
    return Failed(o, szSrc, ERR_COPY_FAILED);
}

// File systems without links or pipes (FAT, NTFS through its driver) refuse
// the creation itself.
bool Unsupported(int e)
{
    return e == EPERM || e == EOPNOTSUPP || e == ENOSYS;
}

void SetOwner(const struct stat &st, const KIVOCOPYOPTION *o, int dstFs, const char *szDst)
{
    uid_t uid;
    gid_t gid;
    if (dstFs != FS_TYPE_VFAT && kivo::copy::OwnerOf(st, o, &uid, &gid) &&
        fchownat(AT_FDCWD, szDst, uid, gid, AT_SYMLINK_NOFOLLOW) != 0)
        KIVO_LOG(LOG_ERR, "failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid, errno);
}

int Create(const struct stat &st, const std::string &target, const char *szDst)
{
    return S_ISLNK(st.st_mode) ? symlink(target.c_str(), szDst) : mkfifo(szDst, st.st_mode & 07777);
}

bool ReadLinkText(int dirFd, const char *szName, const char *szSrc, std::string *pText)
{
    char buf[PATH_MAX];
    const ssize_t n = readlinkat(dirFd, szName, buf, sizeof buf);
    if (n < 0 || n >= static_cast<ssize_t>(sizeof buf)) {
        KIVO_LOG(LOG_ERR, "failed to read the link [%s], reason=[(%d)%m]", szSrc, errno);
        KVLIBC_ERR_SET(n < 0 ? ERR_READ_FAILED : ERR_PATH_TOO_LONG);
        return false;
    }
    pText->assign(buf, static_cast<size_t>(n));
    return true;
}

}  // namespace

namespace kivo::copy {

int Special(int srcDirFd, const char *szName, const char *szSrc, const char *szDst, const KIVOCOPYOPTION *o,
            int dstFs, Walk *w)
{
    struct stat st;
    if (fstatat(srcDirFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int e = errno;
        return Failed(o, szSrc, e == EACCES ? ERR_PERMISSION_DENIED : e == ENOENT ? ERR_NO_SUCH_FILE : ERR_CONVERSION);
    }
    // Sockets and devices belong to the system that made them; FAT has
    // neither links nor pipes.
    if ((!S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode)) || dstFs == FS_TYPE_VFAT)
        return Uncopyable(o, szSrc, szDst);

    if (Moving(o)) {
        struct stat dst;
        if (lstat(szDst, &dst) == 0 && !Overwriting(o)) {
            ++w->report.cKept;
            return 0;
        }
        if (renameat(srcDirFd, szName, AT_FDCWD, szDst) == 0) {
            SetOwner(st, o, dstFs, szDst);
            return 0;
        }
        if (errno != EXDEV) {
            KIVO_LOG(LOG_ERR, "rename [%s] to [%s] fail (%d)%m", szSrc, szDst, errno);
            return Failed(o, szSrc, CreateError(errno));
        }
    }

    // The link's own text, never what it points at: a link out of the tree
    // stays a link and nothing behind it is read.
    std::string target;
    if (S_ISLNK(st.st_mode) && !ReadLinkText(srcDirFd, szName, szSrc, &target))
        return Failed(o, szSrc, KVLIBCErrGet());

    std::string where(szDst);
    int rc = Create(st, target, where.c_str());
    if (rc != 0 && errno == EEXIST) {
        struct stat dst;
        if (Overwriting(o)) {
            if (lstat(where.c_str(), &dst) == 0 && S_ISDIR(dst.st_mode))
                return Failed(o, where.c_str(), ERR_IS_A_DIRECTORY);
            unlink(where.c_str());
        } else if (o && o->pfnClash) {
            char other[4096] = "";
            if (o->pfnClash(where.c_str(), other, sizeof other) != 0)
                return Failed(o, szSrc, ERR_DEST_EXISTS);
            where = other;
        } else {
            ++w->report.cKept;
            return 0;
        }
        rc = Create(st, target, where.c_str());
        if (rc != 0 && errno == EEXIST)
            return Failed(o, szSrc, ERR_DEST_EXISTS);
    }
    if (rc != 0) {
        const int e = errno;
        if (Unsupported(e))
            return Uncopyable(o, szSrc, where.c_str());
        KIVO_LOG(LOG_ERR, "failed to make [%s], reason=[(%d)%m]", where.c_str(), e);
        return Failed(o, szSrc, CreateError(e));
    }

    // Owner and times as a file gets them, set on the entry itself. DOS
    // attributes, ACLs and side files belong to files and folders only.
    SetOwner(st, o, dstFs, where.c_str());
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (utimensat(AT_FDCWD, where.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        KIVO_LOG(LOG_ERR, "utime(%s) (errno:%d %m)", where.c_str(), errno);
    if (Moving(o) && unlinkat(srcDirFd, szName, 0) != 0)
        KIVO_LOG(LOG_ERR, "failed to remove(%s), reason=[(%d)%m]", szSrc, errno);
    return 0;
}

}  // namespace kivo::copy
