#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_fs.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "platform_dosattr.h"

namespace {

constexpr unsigned long long kFatMaxFile = 4294967295ULL;
constexpr unsigned long long kSpaceCheckAbove = 134217728ULL;

bool Exists(const char *p)
{
    struct stat st;
    return lstat(p, &st) == 0;
}

void SetOpenError(const char *dst)
{
    switch (errno) {
    case EPERM:
    case EACCES: KVLIBC_ERR_SET(ERR_PERMISSION_DENIED); break;
    case EISDIR: KVLIBC_ERR_SET(ERR_IS_A_DIRECTORY); break;
    case EROFS: KVLIBC_ERR_SET(ERR_READ_ONLY_FS); break;
    case ENAMETOOLONG: KVLIBC_ERR_SET(ERR_PATH_TOO_LONG); break;
    default:
        KIVO_LOG(LOG_ERR, "open dst: [%s] is not a regular file [(%d)%m]", dst, errno);
        KVLIBC_ERR_SET(ERR_CONVERSION);
    }
}

struct Outcome {
    int result = -1;
    bool copied = false;  // data written: a move may drop its source
};

// The destination's name: dst, made fit for FAT, on the file system it
// resolves: false with the error set.
bool TargetName(const char *dst, int *dstFs, char *target, size_t cbTarget)
{
    if (*dstFs < 0 && (*dstFs = kivo::copy::FsTypeOf(dst, true)) < 0)
        return false;
    if (std::snprintf(target, cbTarget, "%s", dst) >= static_cast<int>(cbTarget)) {
        KVLIBC_ERR_SET(ERR_PATH_TOO_LONG);
        return false;
    }
    if (*dstFs == FS_TYPE_VFAT && KIVOStrReplaceFatReservedChar(dst, target, static_cast<int>(cbTarget)) != 0) {
        KIVO_LOG(LOG_ERR, "failed to replace FAT filename = %s, reason=[0x%04X]", dst, KVLIBCErrGet());
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return false;
    }
    return true;
}

// The source, a regular file, with its status: none with the error set.
kivo::UniqueFd OpenSource(const char *src, struct stat *st)
{
    kivo::UniqueFd in(KIVOOpenAndCheckIsRegular(src, O_RDONLY, 0644, st));
    if (!in) {
        if (errno == EACCES) {
            KVLIBC_ERR_SET(ERR_PERMISSION_DENIED);
        } else {
            KIVO_LOG(LOG_ERR, "failed to check [%s] [(%d)%m]", src, errno);
            KVLIBC_ERR_SET(ERR_CONVERSION);
        }
    }
    return in;
}

enum class Opened { Ok, Kept, Failed };

// The destination opened for the data. A name taken already is kept unless
// the options' clash answer gives another, which target then holds.
Opened OpenTarget(char *target, size_t cbTarget, int flags, int mode, const KIVOCOPYOPTION *o,
                  kivo::UniqueFd *fdOut, struct stat *dst_st)
{
    fdOut->reset(KIVOOpenAndCheckIsRegular(target, flags, mode, dst_st));
    if (!*fdOut && errno == EEXIST) {
        if (!o || !o->pfnClash)
            return Opened::Kept;
        char other[4096] = "";
        if (o->pfnClash(target, other, sizeof other) != 0) {
            KVLIBC_ERR_SET(ERR_DEST_EXISTS);
            return Opened::Failed;
        }
        std::snprintf(target, cbTarget, "%s", other);
        fdOut->reset(KIVOOpenAndCheckIsRegular(target, flags, mode, dst_st));
        if (!*fdOut && errno == EEXIST) {
            KVLIBC_ERR_SET(ERR_DEST_EXISTS);
            return Opened::Failed;
        }
    }
    if (!*fdOut) {
        SetOpenError(target);
        return Opened::Failed;
    }
    return Opened::Ok;
}

constexpr int kSameFile = -1;

// What must hold before the data goes, checked on the open destination: 0,
// kSameFile when both names are one file, or the error to fail with.
int CheckTarget(const struct stat &st, const struct stat &dst_st, int fdOut, int dstFs, bool overwrite,
                const char *target)
{
    if (dstFs == FS_TYPE_VFAT && static_cast<unsigned long long>(st.st_size) > kFatMaxFile)
        return ERR_FILE_TOO_LARGE;
    if (st.st_dev == dst_st.st_dev && st.st_ino == dst_st.st_ino)
        return kSameFile;
    if (overwrite && ftruncate(fdOut, 0) != 0) {
        KIVO_LOG(LOG_ERR, "open dst: [%s] is not a regular file [(%d)%m]", target, errno);
        return ERR_CONVERSION;
    }
    if (static_cast<unsigned long long>(st.st_size) > kSpaceCheckAbove) {
        struct statfs sfs;
        if (fstatfs(fdOut, &sfs) != 0) {
            KIVO_LOG(LOG_ERR, "fstatfs failed. errno=%d/%m", errno);
            return ERR_STAT_FAILED;
        }
        if (static_cast<unsigned long long>(st.st_size) >
            static_cast<unsigned long long>(sfs.f_bavail) * static_cast<unsigned long long>(sfs.f_bsize))
            return ERR_NO_SPACE;
    }
    return 0;
}

// The copy takes the source's owner, attributes, times, ACL and side data:
// false when a move's sync failed.
bool FinishCopy(int in, int fdOut, const struct stat &st, const char *src, const char *target,
                const KIVOCOPYOPTION *o, int srcFs, int dstFs, int fileIndex)
{
    if (dstFs != FS_TYPE_VFAT)
        kivo::copy::ApplyOwner(fdOut, st, o);
    kivo::copy::ApplyDosAttrs(fdOut, src, target, LOG_DEBUG);
    unsigned int crtime = 0;
    PlatformCreateTimeGet(in, &crtime);
    kivo::copy::ApplyTimes(fdOut, st, crtime, target, false);
    kivo::copy::CopyAcl(o, src, target);
    kivo::copy::CopySideData(src, target, o, srcFs, dstFs, fileIndex);
    // A move removes the source next: the copy and its name go to disk first.
    if (kivo::copy::Moving(o) &&
        (fsync(fdOut) != 0 || kivo::SyncFolderOf(target) != 0)) {
        KIVO_LOG(LOG_ERR, "Failed to sync [%s] [(%d)%m]", target, errno);
        return false;
    }
    return true;
}

Outcome Copy(const char *src, const char *dst, const KIVOCOPYOPTION *o, int dstFs, int fileIndex,
             kivo::copy::Walk *w)
{
    Outcome out;
    const int srcFs = kivo::copy::FsTypeOf(src, false);
    if (srcFs < 0)
        return out;
    if (kivo::copy::Moving(o)) {
        if (Exists(dst) && !kivo::copy::Overwriting(o)) {
            ++w->report.cKept;
            out.result = 0;
            return out;
        }
        const int r = kivo::copy::MoveByRename(src, dst, o, srcFs, dstFs, fileIndex, false);
        if (r <= 0) {
            out.result = r;
            return out;
        }
    }
    char target[4096];
    if (!TargetName(dst, &dstFs, target, sizeof target))
        return out;

    struct stat st;
    kivo::UniqueFd in = OpenSource(src, &st);
    if (!in)
        return out;

    const bool overwrite = kivo::copy::Overwriting(o);
    const int flags = O_WRONLY | O_CREAT | (overwrite ? 0 : O_EXCL);
    const int mode = static_cast<int>(st.st_mode & 07777);
    // A destination this call made goes again when the copy fails.
    bool created = !overwrite || !Exists(target);
    struct stat dst_st;
    kivo::UniqueFd fdOut;
    const Opened opened = OpenTarget(target, sizeof target, flags, mode, o, &fdOut, &dst_st);
    if (opened == Opened::Kept) {
        ++w->report.cKept;
        out.result = 0;
        return out;
    }
    if (opened == Opened::Failed)
        return out;
    auto fail = [&](int code) {
        if (code)
            KVLIBC_ERR_SET(code);
        if (created && unlink(target) != 0)
            KIVO_LOG(LOG_ERR, "remove dst: [%s] error(%d)%m", target, errno);
        return out;
    };
    if (const int code = CheckTarget(st, dst_st, fdOut.get(), dstFs, overwrite, target); code == kSameFile) {
        out.result = 0;
        return out;
    } else if (code != 0) {
        return fail(code);
    }
    bool cancelled = false;
    if (kivo::copy::Fd(in.get(), fdOut.get(), static_cast<uint64_t>(st.st_size), o ? o->pfnProgress : nullptr,
                       o ? o->pfnCancel : nullptr, &cancelled) != 0) {
        created = true;  // what is there now is a part of the source
        fail(0);
        if (cancelled) {
            w->report.blCancelled = 1;
            // A cancelled copy is no failure; a cancelled move is, and keeps its source.
            if (!kivo::copy::Moving(o))
                out.result = 0;
        }
        return out;
    }
    // The write-back starts now, so that the disk works while the walk goes
    // on and the sync that follows (a move's file at once, a tree's one
    // syncfs at its end) finds it done. Only a start: the sync reports faults.
    sync_file_range(fdOut.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!FinishCopy(in.get(), fdOut.get(), st, src, target, o, srcFs, dstFs, fileIndex))
        return fail(ERR_COPY_FAILED);
    out.result = 0;
    out.copied = true;
    return out;
}

}  // namespace

namespace kivo::copy {

int File(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *o, int dstFs, int fileIndexNotice, Walk *w)
{
    if (!szSrc || !szDst) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const Outcome out = Copy(szSrc, szDst, o, dstFs, fileIndexNotice, w);
    if (out.result != 0 && o && o->pfnError)
        o->pfnError(szSrc, KVLIBCErrGet());
    if (Moving(o) && out.copied && unlink(szSrc) != 0)
        KIVO_LOG(LOG_ERR, "failed to remove(%s), reason=[(%d)%m]", szSrc, errno);
    return out.result;
}

}  // namespace kivo::copy
