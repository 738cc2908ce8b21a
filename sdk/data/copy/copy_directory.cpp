#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "internal.h"
#include "kivo_backup.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_ea.h"
#include "kivo_fs.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "platform_dosattr.h"

namespace kivo::copy {
namespace {

int LstatError(int e)
{
    return e == EACCES ? ERR_PERMISSION_DENIED : e == ENOENT ? ERR_NO_SUCH_FILE : ERR_CONVERSION;
}

// The destination folder made with the source's mode, or one that stands
// there already (*pExisted unless the copy overwrites): 0, or Failed's -1.
int MakeTarget(const char *target, const char *szDst, mode_t mode, const KIVOCOPYOPTION *o, bool *pExisted)
{
    if (mkdir(target, mode & 07777) == 0)
        return 0;
    const int e = errno;
    if (e != EEXIST) {
        if (CreateError(e) == ERR_CONVERSION)
            KIVO_LOG(LOG_ERR, "failed to mkdir path = %s, reason=[(%d)/%m]", target, e);
        return Failed(o, szDst, CreateError(e));
    }
    *pExisted = !Overwriting(o);
    struct stat dst;
    // lstat: a link in place of the folder is no folder to merge into.
    if (lstat(target, &dst) != 0) {
        const int se = errno;
        if (se != ENOENT && se != EACCES)
            KIVO_LOG(LOG_ERR, "failed to stat destination path = %s, reason=[(%d)%m]", target, se);
        return Failed(o, szDst, se == ENOENT ? ERR_NO_RECORD : se == EACCES ? ERR_PERMISSION_DENIED : ERR_STAT_FAILED);
    }
    if (!S_ISDIR(dst.st_mode))
        return Failed(o, szDst, ERR_NOT_A_DIRECTORY);
    return 0;
}

struct Tree {
    const KIVOCOPYOPTION *o;
    int srcFs, dstFs, fileIndexNotice;
    Walk *w;
};

// The kind of an entry the folder read left unknown (and every one on
// ReiserFS, which reports none it can be trusted with): false when it
// cannot be found.
bool EntryType(const std::string &from, unsigned char listed, int srcFs, unsigned char *pType)
{
    *pType = listed;
    if (srcFs != FS_TYPE_REISERFS && *pType != DT_UNKNOWN)
        return true;
    struct stat est;
    if (lstat(from.c_str(), &est) != 0)
        return false;
    *pType = IFTODT(est.st_mode);
    return true;
}

struct Entry {
    unsigned char type;
    std::string name;
};

// The folder's entries in the order read, whole before the first one goes:
// a move empties the folder as it walks, and the read-ahead looks at the
// next ones. False when the list does not fit in memory.
bool ListInOrderRead(DIR *dir, std::vector<Entry> *pEntries)
{
    try {
        while (const dirent *e = readdir(dir))
            pEntries->push_back({e->d_type, e->d_name});
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool Skipped(const char *name)
{
    return !std::strcmp(name, ".") || !std::strcmp(name, "..") || KIVOEAIsHiddenDir(name) == 1 ||
           !std::strncmp(name, "._", 2);
}

// The first bytes of the next few files are asked of the disk while one is
// copied: a walk that waited for each file's read alone would keep the disk
// one read deep. Nothing is read for a walk that renames.
class ReadAhead {
public:
    ReadAhead(int dirFd, const std::vector<Entry> &entries, bool on) : dirFd_(dirFd), entries_(entries), on_(on) {}

    // Before entry i is copied.
    void Before(size_t i)
    {
        if (!on_)
            return;
        const size_t end = std::min(entries_.size(), i + 1 + kFiles);
        for (next_ = std::max(next_, i + 1); next_ < end; ++next_) {
            const Entry &e = entries_[next_];
            if (e.type != DT_REG || Skipped(e.name.c_str()))
                continue;
            const int fd = openat(dirFd_, e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            posix_fadvise(fd, 0, kBytes, POSIX_FADV_WILLNEED);
            close(fd);
        }
    }

private:
    static constexpr size_t kFiles = 16;
    static constexpr off_t kBytes = 1 << 20;
    const int dirFd_;
    const std::vector<Entry> &entries_;
    const bool on_;
    size_t next_ = 0;
};

// Every entry of the open source folder into target: 0, or -1 when one failed
// and the options abort; *pWalked false when a cancel stopped the walk.
// reads: the walk copies the data (no move by rename within one device).
int CopyEntries(DIR *dir, int dirFd, const char *szSrc, const char *target, const Tree &t, bool reads,
                bool *pWalked)
{
    const KIVOCOPYOPTION *o = t.o;
    const size_t cbSrc = std::strlen(szSrc), cbDst = std::strlen(target);
    std::string from(szSrc), to(target);
    std::vector<Entry> entries;
    if (!ListInOrderRead(dir, &entries))
        return Failed(o, szSrc, ERR_OUT_OF_MEMORY);
    ReadAhead ahead(dirFd, entries, reads);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        const char *name = e.name.c_str();
        if (Skipped(name))
            continue;
        ahead.Before(i);
        if (Cancelled(o, t.w)) {
            *pWalked = false;
            return 0;
        }
        from.resize(cbSrc);
        from.append("/").append(name);
        to.resize(cbDst);
        to.append("/").append(name);
        int r = 0;
        unsigned char type = 0;
        if (from.size() >= 4096 || to.size() >= 4096) {
            r = Failed(o, from.c_str(), ERR_PATH_TOO_LONG);
        } else if (!EntryType(from, e.type, t.srcFs, &type)) {
            if (Aborting(o)) {
                const int le = errno;
                if (LstatError(le) == ERR_CONVERSION)
                    KIVO_LOG(LOG_ERR, "failed to stat source path = %s, reason=[(%d)%m]", from.c_str(), le);
                KVLIBC_ERR_SET(LstatError(le));
                return -1;
            }
            ++t.w->report.cFailed;
            continue;
        } else if (type == DT_REG) {
            r = File(from.c_str(), to.c_str(), o, t.dstFs, t.fileIndexNotice, t.w);
        } else if (type == DT_DIR) {
            r = Directory(from.c_str(), to.c_str(), o, t.srcFs, t.dstFs, t.fileIndexNotice, t.w);
        } else {
            r = Special(dirFd, name, from.c_str(), to.c_str(), o, t.dstFs, t.w);
        }
        if (r != 0) {
            if (Aborting(o))
                return -1;
            ++t.w->report.cFailed;
            continue;
        }
        if (o && o->blClearArchive && KIVOBackupCleanDirArchiveBit(szSrc) != 0)
            KIVO_LOG(LOG_ERR, "KIVOBackupCleanDirArchiveBit() failed!! szDir=[%s], kivoerr=[0x%04X]", szSrc,
                     KVLIBCErrGet());
    }
    return 0;
}

// The folder's own attributes, ACL, side data, owner and times, once its
// entries are in: 0 or -1.
int FinishTarget(const char *szSrc, const char *target, const struct stat &st, unsigned int crtime, const Tree &t)
{
    kivo::UniqueFd dstFd(open(target, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dstFd) {
        const int e = errno;
        if (e != EACCES && e != ENOENT)
            KIVO_LOG(LOG_ERR, "failed to open dest path = %s, reason=[(%d)%m]", target, e);
        KVLIBC_ERR_SET(e == EACCES ? ERR_PERMISSION_DENIED : e == ENOENT ? ERR_NO_RECORD : ERR_CONVERSION);
        return -1;
    }
    ApplyDosAttrs(dstFd.get(), szSrc, target, LOG_ERR);
    CopyAcl(t.o, szSrc, target);
    CopySideData(szSrc, target, t.o, t.srcFs, t.dstFs, t.fileIndexNotice);
    if (t.dstFs != FS_TYPE_VFAT)
        ApplyOwner(dstFd.get(), st, t.o);
    ApplyTimes(dstFd.get(), st, crtime, target, true);
    return 0;
}

}  // namespace

int Directory(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *o, int srcFs, int dstFs,
              int fileIndexNotice, Walk *w)
{
    if (!szSrc || !szDst) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (Moving(o)) {
        const int r = MoveByRename(szSrc, szDst, o, srcFs, dstFs, fileIndexNotice, true);
        if (r <= 0)
            return r;
    }
    kivo::UniqueFd srcFd(open(szSrc, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    kivo::UniqueDir dir(srcFd ? fdopendir(srcFd.get()) : nullptr);
    if (!dir) {
        const int e = errno;
        if (e != EACCES && e != ENOENT)
            KIVO_LOG(LOG_ERR, "failed to opendir: source dir name = %s, reason=[(%d)%m]", szSrc, e);
        return Failed(o, szSrc, e == EACCES ? ERR_PERMISSION_DENIED : e == ENOENT ? ERR_NO_SUCH_FILE : ERR_CONVERSION);
    }
    const int dirFd = srcFd.release();  // the stream owns it now

    char target[4096];
    if (std::snprintf(target, sizeof target, "%s", szDst) >= static_cast<int>(sizeof target))
        return Failed(o, szDst, ERR_PATH_TOO_LONG);
    if (dstFs == FS_TYPE_VFAT && KIVOStrReplaceFatReservedChar(szDst, target, sizeof target) != 0) {
        KIVO_LOG(LOG_ERR, "failed to replace FAT filename=[%s], reason=[0x%04X]", szDst, KVLIBCErrGet());
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }

    struct stat st;
    if (fstat(dirFd, &st) != 0)
        return Failed(o, szSrc, LstatError(errno));
    unsigned int crtime = 0;
    PlatformCreateTimeGet(dirFd, &crtime);
    bool existed = false;
    if (const int r = MakeTarget(target, szDst, st.st_mode, o, &existed); r != 0)
        return r;

    const Tree t{o, srcFs, dstFs, fileIndexNotice, w};
    struct stat to;
    const bool reads = !Moving(o) || stat(target, &to) != 0 || to.st_dev != st.st_dev;
    bool walked = true;
    const int result = CopyEntries(dir.get(), dirFd, szSrc, target, t, reads, &walked);
    if (result == 0 && walked && FinishTarget(szSrc, target, st, crtime, t) != 0)
        return -1;
    // A cancelled move removes nothing more and says so: its caller must not
    // take the source for moved.
    if (Moving(o) && w->report.blCancelled) {
        KVLIBC_ERR_SET(ERR_CANCELLED);
        return -1;
    }
    // The folder's own name goes to disk before its source goes.
    if (Moving(o) && result == 0 && !existed && SyncFolderOf(target) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to sync the folder of %s, reason=[(%d)%m]", target, errno);
        KVLIBC_ERR_SET(ERR_COPY_FAILED);
        return -1;
    }
    if (Moving(o) && result == 0 && !existed && remove(szSrc) != 0 && errno != ENOENT && errno != EBUSY)
        KIVO_LOG(LOG_ERR, "failed to remove(%s), reason=[(%d)%m]", szSrc, errno);
    return result;
}

}  // namespace kivo::copy
