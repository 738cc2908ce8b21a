#include "kivo_cxx/file_rewrite.h"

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
constexpr size_t kBufferSize = 64 * 1024;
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

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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
    DIR* dir = fdopendir(dirFd.get());
    if (!dir)
        return;
    const int fd = dirFd.release();  // the stream owns it now
    const time_t now = time(nullptr);
    while (const struct dirent* e = readdir(dir)) {
        if (!IsTempOf(e->d_name, name))
            continue;
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || now - st.st_mtime < kStaleSeconds)
            continue;
        unlinkat(fd, e->d_name, 0);
    }
    closedir(dir);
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
    if (!szPath || !*szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        path_ = szPath;
        temp_ = path_ + ".XXXXXX";
    } catch (...) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (temp_.size() >= 4096) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    try {
        RemoveStaleTemps(path_);
    } catch (...) {
        // without memory the old temporary files only wait for the next rewrite
    }
    // The descriptor must not leak into programs run while the file is open.
    UniqueFd fd(mkostemp(temp_.data(), O_CLOEXEC));
    if (!fd) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        temp_.clear();
        return -1;
    }
    fp_ = fdopen(fd.get(), "w");
    if (!fp_) {
        fd.reset();
        unlink(temp_.c_str());
        temp_.clear();
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    fd.release();
    if (!buf_)
        buf_.reset(new (std::nothrow) char[kBufferSize]);
    if (buf_)
        setvbuf(fp_, buf_.get(), _IOFBF, kBufferSize);
    // The stream is this object's alone: no stdio locking on every write.
    __fsetlocking(fp_, FSETLOCKING_BYCALLER);
    if (like) {
        uid_ = like->st_uid;
        gid_ = like->st_gid;
        mode_ = like->st_mode & 07777;
        chown_ = true;
    } else {
        mode_ = mode & 07777;
        chown_ = false;
    }
    return 0;
}

bool FileRewrite::Write(std::string_view bytes)
{
    if (!fp_ || (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), fp_) != bytes.size())) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

int FileRewrite::Commit()
{
    return Sync() == 0 ? Rename() : -1;
}

int FileRewrite::Sync()
{
    if (!fp_) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int fd = fileno(fp_);
    // Owner and mode before the sync, so that they are on disk with the data
    // before the rename; owner before mode, since fchown clears set-id bits.
    struct stat now;
    const bool ownerDiffers =
        chown_ && (fstat(fd, &now) != 0 || now.st_uid != uid_ || now.st_gid != gid_);
    errno = 0;
    if (fflush(fp_) != 0 || ferror(fp_) || (ownerDiffers && fchown(fd, uid_, gid_) != 0) ||
        fchmod(fd, mode_) != 0 || fsync(fd) != 0) {
        errno_ = errno;
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        Abandon();
        return -1;
    }
    FILE* fp = std::exchange(fp_, nullptr);
    if (fclose(fp) != 0) {
        errno_ = errno;
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        Abandon();
        return -1;
    }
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

void FileRewrite::Abandon()
{
    synced_ = false;
    if (fp_)
        fclose(std::exchange(fp_, nullptr));
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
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

}  // namespace kivo
