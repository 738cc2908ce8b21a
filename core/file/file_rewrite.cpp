#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/rewrite_tag.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdio_ext.h>
#include <unistd.h>
#include <utility>

#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace kivo {

namespace {
// The buffers of one edit (this one for the stream and the comparison, and
// the reader's) stay below malloc's trim threshold together, so that their
// pages are kept for the next edit: larger ones were handed back to the
// kernel after every edit and faulted in afresh, which cost more than the
// extra reads and writes of smaller ones.
constexpr size_t kBufferSize = 16 * 1024;
// A temporary file this old belongs to no writer still at work.
constexpr time_t kStaleSeconds = 60;

// "<name>.XXXXXX" as mkostemp fills it in.
bool IsTempOf(std::string_view entry, std::string_view name)
{
    if (entry.size() != name.size() + 7 || entry.substr(0, name.size()) != name ||
        entry[name.size()] != '.')
        return false;
    for (char c : entry.substr(name.size() + 1))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// A writer killed between its temporary file and the rename leaves the file
// behind; each later rewrite of the same file clears what such writers left.
void RemoveStaleTemps(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    UniqueFd dirFd(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        return;
    UniqueDir dir(fdopendir(dirFd.get()));
    if (!dir)
        return;
    const int fd = dirFd.release();  // the stream owns it now
    const time_t now = time(nullptr);
    while (const struct dirent* e = readdir(dir.get())) {
        if (!IsTempOf(e->d_name, name))
            continue;
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || now - st.st_mtime < kStaleSeconds)
            continue;
        unlinkat(fd, e->d_name, 0);
    }
}
}  // namespace

int SyncPath(const char* szPath)
{
    if (!szPath) {
        errno = EINVAL;
        return -1;
    }
    UniqueFd fd(open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || fsync(fd.get()) != 0)
        return -1;
    return 0;
}

int FileRewrite::Begin(const char* szPath, const struct stat* like, mode_t mode)
{
    Abandon();
    errno_ = 0;
    matched_ = 0;
    unchanged_ = false;
    noTemp_ = false;
    if (!szPath || !*szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        path_ = szPath;
    } catch (...) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (path_.size() + 7 >= 4096) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    if (like) {
        uid_ = like->st_uid;
        gid_ = like->st_gid;
        mode_ = like->st_mode & 07777;
        chown_ = true;
        // Only a file that already carries what the new one would can stay,
        // in a folder where the new one could be made: a folder that takes no
        // file says so here, as it always did.
        UniqueFd old(open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st;
        if (old && fstat(old.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == uid_ && st.st_gid == gid_ &&
            (st.st_mode & 07777) == mode_ && faccessat(AT_FDCWD, FolderOf(path_).c_str(), W_OK, AT_EACCESS) == 0) {
            old_ = st;
            oldFd_ = old.release();
        }
    } else {
        mode_ = mode & 07777;
        chown_ = false;
    }
    if (oldFd_ < 0 && !Materialize()) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        Abandon();
        return -1;
    }
    const cookie_io_functions_t io = {nullptr, &FileRewrite::StreamWrite, nullptr, nullptr};
    fp_ = fopencookie(this, "w", io);
    if (!fp_) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        Abandon();
        return -1;
    }
    if (!buf_)
        buf_.reset(new (std::nothrow) char[kBufferSize]);
    if (buf_)
        setvbuf(fp_, buf_.get(), _IOFBF, kBufferSize);
    // The stream is this object's alone: no stdio locking on every write.
    __fsetlocking(fp_, FSETLOCKING_BYCALLER);
    return 0;
}

ssize_t FileRewrite::StreamWrite(void* self, const char* p, size_t cb)
{
    // stdio counts a short count as the stream's error.
    return static_cast<FileRewrite*>(self)->Put(p, cb) ? static_cast<ssize_t>(cb) : 0;
}

bool FileRewrite::Put(const char* p, size_t cb)
{
    if (fd_ < 0) {
        if (static_cast<off_t>(cb) <= old_.st_size - matched_ && SameAsOld(p, cb)) {
            matched_ += static_cast<off_t>(cb);
            return true;
        }
        if (!Materialize())
            return false;
    }
    if (!WriteAll(fd_, p, cb)) {
        errno_ = errno;
        return false;
    }
    return true;
}

bool FileRewrite::SameAsOld(const char* p, size_t cb)
{
    if (!cmp_)
        cmp_.reset(new (std::nothrow) char[kBufferSize]);
    if (!cmp_)
        return false;
    for (size_t done = 0; done < cb;) {
        const ssize_t n = pread(oldFd_, cmp_.get(), std::min(cb - done, kBufferSize),
                                matched_ + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || std::memcmp(cmp_.get(), p + done, static_cast<size_t>(n)) != 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {

std::string& TempTag()
{
    static std::string tag;
    return tag;
}

}  // namespace

void SetRewriteTempTag(std::string tag)
{
    TempTag() = std::move(tag);
}

bool FileRewrite::Materialize()
{
    try {
        RemoveStaleTemps(path_);
    } catch (...) {
        // without memory the old temporary files only wait for the next rewrite
    }
    std::string temp;
    try {
        temp = path_ + TempTag() + ".XXXXXX";
    } catch (...) {
        errno_ = ENOMEM;
        noTemp_ = true;
        return false;
    }
    // The descriptor must not leak into programs run while the file is open.
    UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) {
        errno_ = errno;
        noTemp_ = true;
        return false;
    }
    // The new file begins with the old bytes the new ones matched so far:
    // copied in the kernel where it can, else read and written here.
    off_t at = 0;
    for (loff_t from = 0; at < matched_;) {
        const ssize_t n = copy_file_range(oldFd_, &from, fd.get(), nullptr, static_cast<size_t>(matched_ - at), 0);
        if (n <= 0)
            break;
        at += n;
    }
    if (at < matched_ && lseek(fd.get(), at, SEEK_SET) != at)
        at = matched_ + 1;  // fails below
    if (at < matched_ && !cmp_)
        cmp_.reset(new (std::nothrow) char[kBufferSize]);
    while (at < matched_) {
        const ssize_t n = cmp_ ? pread(oldFd_, cmp_.get(),
                                       static_cast<size_t>(std::min<off_t>(matched_ - at, kBufferSize)), at)
                               : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !WriteAll(fd.get(), cmp_.get(), static_cast<size_t>(n))) {
            errno_ = n == 0 ? EIO : errno;
            fd.reset();
            unlink(temp.c_str());
            return false;
        }
        at += n;
    }
    if (at != matched_) {
        errno_ = EIO;
        fd.reset();
        unlink(temp.c_str());
        return false;
    }
    CloseOld();
    temp_ = std::move(temp);
    fd_ = fd.release();
    return true;
}

bool FileRewrite::OldFileStays()
{
    // Still the very file compared against, of the length matched.
    struct stat now, at;
    return fd_ < 0 && oldFd_ >= 0 && fstat(oldFd_, &now) == 0 && now.st_size == matched_ &&
           lstat(path_.c_str(), &at) == 0 && at.st_dev == old_.st_dev && at.st_ino == old_.st_ino;
}

void FileRewrite::CloseOld()
{
    if (oldFd_ >= 0)
        close(std::exchange(oldFd_, -1));
}

bool FileRewrite::Write(std::string_view bytes)
{
    if (!fp_ || (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), fp_) != bytes.size())) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

bool FileRewrite::Same()
{
    return fp_ && fflush(fp_) == 0 && !ferror(fp_) && OldFileStays();
}

int FileRewrite::Commit()
{
    if (fp_ && Same()) {
        unchanged_ = true;
        Abandon();
        return 0;
    }
    return Sync() == 0 ? Rename() : -1;
}

bool FileRewrite::Prepare()
{
    if (!fp_) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    errno = 0;
    const bool written = fflush(fp_) == 0 && !ferror(fp_) && (fd_ >= 0 || Materialize());
    if (!written) {
        if (!errno_)
            errno_ = errno;
        KVLIBC_ERR_SET(noTemp_ ? ERR_OPEN_FAILED : ERR_WRITE_FAILED);
        Abandon();
        return false;
    }
    if (prepared_)
        return true;
    // Owner and mode before the sync, so that they are on disk with the data
    // before the rename; owner before mode, since fchown clears set-id bits.
    struct stat now;
    const bool ownerDiffers =
        chown_ && (fstat(fd_, &now) != 0 || now.st_uid != uid_ || now.st_gid != gid_);
    errno = 0;
    if ((ownerDiffers && fchown(fd_, uid_, gid_) != 0) || fchmod(fd_, mode_) != 0) {
        errno_ = errno;
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        Abandon();
        return false;
    }
    prepared_ = true;
    return true;
}

int FileRewrite::WriteBack()
{
    if (!Prepare())
        return -1;
    // Only a start: the fsync of Sync reports what fails.
    sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    return 0;
}

int FileRewrite::Sync()
{
    if (!Prepare())
        return -1;
    errno = 0;
    if (fsync(fd_) != 0) {
        errno_ = errno;
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        Abandon();
        return -1;
    }
    fclose(std::exchange(fp_, nullptr));  // nothing left in it: it was flushed
    if (close(std::exchange(fd_, -1)) != 0) {
        errno_ = errno;
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        Abandon();
        return -1;
    }
    prepared_ = false;
    synced_ = true;
    return 0;
}

int FileRewrite::Rename()
{
    if (!synced_ || temp_.empty()) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (rename(temp_.c_str(), path_.c_str()) != 0) {
        errno_ = errno;
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        Abandon();
        return -1;
    }
    temp_.clear();
    synced_ = false;
    // The rename is only lasting once the folder is on disk. The new file is
    // in place whatever this gives, so a failure changes nothing reported.
    try {
        SyncPath((FolderOf(path_) + "/.").c_str());  // "." follows a linked folder
    } catch (...) {
    }
    return 0;
}

std::string FileRewrite::Release()
{
    if (!synced_)
        return {};
    synced_ = false;
    return std::exchange(temp_, std::string());
}

void FileRewrite::Abandon()
{
    synced_ = false;
    prepared_ = false;
    if (fp_) {
        // What the stream still holds is dropped, not written.
        __fpurge(fp_);
        fclose(std::exchange(fp_, nullptr));
    }
    if (fd_ >= 0)
        close(std::exchange(fd_, -1));
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
    CloseOld();
}

namespace {

// Calls fn(chunk) for each piece of the regular file's bytes, in order, while
// it answers true; false when the file cannot be read or is not regular, or
// fn stopped. *pSize gets the size it had.
template <typename F>
bool ReadChunks(const char* szPath, off_t* pSize, F&& fn)
{
    UniqueFd fd(open(szPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *pSize = st.st_size;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kBufferSize]);
    if (!buf)
        return false;
    off_t total = 0;
    for (;;) {
        const ssize_t n = read(fd.get(), buf.get(), kBufferSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return total == st.st_size;
        total += n;
        if (!fn(std::string_view(buf.get(), static_cast<size_t>(n))))
            return false;
    }
}

}  // namespace

bool FileHolds(const char* szPath, std::string_view bytes)
{
    if (!szPath)
        return false;
    struct stat st;
    if (stat(szPath, &st) != 0 || static_cast<size_t>(st.st_size) != bytes.size())
        return false;
    off_t size = 0;
    size_t at = 0;
    return ReadChunks(szPath, &size, [&](std::string_view chunk) {
               if (chunk.size() > bytes.size() - at || chunk != bytes.substr(at, chunk.size()))
                   return false;
               at += chunk.size();
               return true;
           }) &&
           at == bytes.size();
}

bool SameFileBytes(const char* szPath, const char* szOther)
{
    struct stat a, b;
    if (!szPath || !szOther || stat(szPath, &a) != 0 || stat(szOther, &b) != 0 || a.st_size != b.st_size)
        return false;
    UniqueFd other(open(szOther, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kBufferSize]);
    if (!other || !buf)
        return false;
    off_t size = 0, at = 0;
    return ReadChunks(szPath, &size, [&](std::string_view chunk) {
               for (size_t done = 0; done < chunk.size();) {
                   const ssize_t n = pread(other.get(), buf.get(), chunk.size() - done, at);
                   if (n < 0 && errno == EINTR)
                       continue;
                   if (n <= 0 || std::memcmp(buf.get(), chunk.data() + done, static_cast<size_t>(n)) != 0)
                       return false;
                   done += static_cast<size_t>(n);
                   at += n;
               }
               return true;
           }) &&
           at == size && at == b.st_size;
}

int ReplaceFileContents(const char* szPath, std::string_view content, mode_t mode)
{
    if (!szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct stat st;
    const struct stat* like = nullptr;
    if (stat(szPath, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
        like = &st;
    } else if (errno != ENOENT) {
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    FileRewrite rw;
    if (rw.Begin(szPath, like, mode) != 0 || !rw.Write(content))
        return -1;
    return rw.Commit();
}

std::string FolderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

}  // namespace kivo
