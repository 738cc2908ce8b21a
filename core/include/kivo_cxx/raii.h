// Owners for the resources every module handles, so that no failure path can
// leak a descriptor, a stream or a heap block. C++ only; not part of the C interface.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/file.h>
#include <utility>
#include <unistd.h>

namespace kivo {

// A descriptor closed by Close on every way out. UniqueFd holds those of
// open(2); other layers name their own closer (the flash's platform calls).
template <int (*Close)(int)>
class BasicFd {
public:
    BasicFd() = default;
    explicit BasicFd(int fd) : fd_(fd) {}
    BasicFd(const BasicFd&) = delete;
    BasicFd& operator=(const BasicFd&) = delete;
    BasicFd(BasicFd&& o) noexcept : fd_(o.release()) {}
    BasicFd& operator=(BasicFd&& o) noexcept
    {
        reset(o.release());
        return *this;
    }
    ~BasicFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0 && fd_ != fd)
            Close(fd_);
        fd_ = fd;
    }
    // Closes now and reports the result, for writers that must know.
    int close()
    {
        int fd = release();
        return fd >= 0 ? Close(fd) : 0;
    }

private:
    int fd_ = -1;
};

using UniqueFd = BasicFd<::close>;

// Writes all cb bytes, retrying short writes and EINTR; false on any error.
inline bool WriteAll(int fd, const void* pv, size_t cb)
{
    const char* p = static_cast<const char*>(pv);
    while (cb > 0) {
        const ssize_t n = ::write(fd, p, cb);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        cb -= static_cast<size_t>(n);
    }
    return true;
}

// A flock held on a descriptor owned elsewhere; released when the holder
// goes, before the descriptor is closed.
class FlockHold {
public:
    FlockHold() = default;
    explicit FlockHold(int fd) : fd_(fd) {}
    FlockHold(const FlockHold&) = delete;
    FlockHold& operator=(const FlockHold&) = delete;
    FlockHold(FlockHold&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    FlockHold& operator=(FlockHold&& o) noexcept
    {
        release();
        fd_ = std::exchange(o.fd_, -1);
        return *this;
    }
    ~FlockHold() { release(); }

    explicit operator bool() const { return fd_ >= 0; }
    void release()
    {
        if (fd_ >= 0)
            ::flock(std::exchange(fd_, -1), LOCK_UN);
    }

private:
    int fd_ = -1;
};

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};
using UniquePipe = std::unique_ptr<FILE, PipeCloser>;

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
// A folder stream of opendir or fdopendir (which then owns its descriptor).
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// A block from malloc, as the C interface hands them out.
template <typename T>
using CPtr = std::unique_ptr<T, FreeDeleter>;

// Owner of a growable record of the C interface (string list, string hash,
// share record, ...), whose operations take the address of the caller's
// pointer and may store a new block there. Free must take NULL.
template <typename T, void (*Free)(T*)>
class BlockOwner {
public:
    explicit BlockOwner(T* p = nullptr) : p_(p) {}
    BlockOwner(const BlockOwner&) = delete;
    BlockOwner& operator=(const BlockOwner&) = delete;
    ~BlockOwner() { Free(p_); }
    T* get() const { return p_; }
    T** addr() { return &p_; }
    T* release() { return std::exchange(p_, nullptr); }
    void reset(T* p = nullptr)
    {
        Free(p_);
        p_ = p;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_;
};

template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit()
    {
        if (armed_)
            f_();
    }
    void dismiss() { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};

}  // namespace kivo
