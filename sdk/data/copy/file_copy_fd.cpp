#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/sendfile.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"

namespace {

constexpr size_t kCopyStep = 1 << 20;
constexpr size_t kPiece = 128 << 10;

// One buffer for the life of the thread, allocated once for a whole tree.
char *Buffer()
{
    thread_local std::unique_ptr<char[]> buf;
    if (!buf)
        buf.reset(new (std::nothrow) char[kPiece]);
    return buf.get();
}

int ReadError(int e)
{
    if (e == EIO || e == EBADF) {
        KVLIBC_ERR_SET(ERR_NO_RECORD);
    } else if (e == EFAULT) {
        KVLIBC_ERR_SET(ERR_PERMISSION_DENIED);
    } else {
        KIVO_LOG(LOG_ERR, "Unable to readfile, errno=%d(%s)", e, std::strerror(e));
        KVLIBC_ERR_SET(ERR_CONVERSION);
    }
    return -1;
}

int WriteError(int e)
{
    if (e == EFAULT) {
        KVLIBC_ERR_SET(ERR_PERMISSION_DENIED);
    } else if (e == EIO || e == EBADF) {
        KVLIBC_ERR_SET(ERR_NO_RECORD);
    } else if (e == ENOSPC) {
        KVLIBC_ERR_SET(ERR_NO_SPACE);
    } else if (e == EDQUOT) {
        KVLIBC_ERR_SET(ERR_QUOTA_EXCEEDED);
    } else {
        KIVO_LOG(LOG_ERR, "Unable to writefile, errno=%d(%s)", e, std::strerror(e));
        KVLIBC_ERR_SET(ERR_CONVERSION);
    }
    return -1;
}

enum class Way { kRange, kSendfile, kBuffer };

// Up to want bytes copied in the kernel, the first way these two files take,
// from where they stand: no trip through user memory. Between two file
// systems that share no extents, sendfile still moves the pages from one
// cache to the other without a copy in and out of a buffer. -1 with *pWay
// kBuffer when neither way is open to them.
ssize_t InKernel(int srcFd, int dstFd, size_t want, Way *pWay)
{
    while (*pWay != Way::kBuffer) {
        const ssize_t n = *pWay == Way::kRange ? copy_file_range(srcFd, nullptr, dstFd, nullptr, want, 0)
                                               : sendfile(dstFd, srcFd, nullptr, want);
        if (n >= 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                       errno != EBADF && errno != EPERM))
            return n;
        *pWay = *pWay == Way::kRange ? Way::kSendfile : Way::kBuffer;
    }
    return -1;
}

}  // namespace

namespace kivo::copy {

int Fd(int srcFd, int dstFd, uint64_t cbSize, void (*pfnProgress)(uint64_t, uint64_t), int (*pfnCancel)(void),
       bool *pCancelled)
{
    if (srcFd < 0 || dstFd < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char *buf = Buffer();
    if (!buf) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    uint64_t done = 0;
    Way way = Way::kRange;
    while (cbSize > 0) {
        if (pfnCancel && pfnCancel()) {
            if (pCancelled)
                *pCancelled = true;
            KVLIBC_ERR_SET(ERR_CANCELLED);
            return -1;
        }
        const size_t want = cbSize < kCopyStep ? static_cast<size_t>(cbSize) : kCopyStep;
        if (way != Way::kBuffer) {
            const ssize_t n = InKernel(srcFd, dstFd, want, &way);
            if (n > 0) {
                cbSize -= static_cast<uint64_t>(n);
                done += static_cast<uint64_t>(n);
                if (pfnProgress)
                    pfnProgress(static_cast<uint64_t>(n), done);
                continue;
            }
            if (n == 0)
                return 0;
            if (way != Way::kBuffer) {
                if (errno == EINTR)
                    continue;
                return WriteError(errno);
            }
        }
        // A mebibyte a step, read and written in pieces that stay in the cache.
        size_t got = 0;
        while (got < want) {
            const ssize_t n = read(srcFd, buf, want - got < kPiece ? want - got : kPiece);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return ReadError(errno);
            }
            if (n == 0)
                break;
            if (COPYIWriteAll(dstFd, buf, static_cast<size_t>(n)) != n)
                return WriteError(errno);
            got += static_cast<size_t>(n);
        }
        if (got == 0)
            return 0;
        cbSize -= got;
        done += got;
        if (pfnProgress)
            pfnProgress(got, done);
    }
    return 0;
}

}  // namespace kivo::copy

extern "C" int KIVOFileCopyFd(int srcFd, int dstFd, uint64_t cbSize, void (*pfnProgress)(uint64_t, uint64_t),
                              int (*pfnCancel)(void))
{
    return kivo::copy::Fd(srcFd, dstFd, cbSize, pfnProgress, pfnCancel, nullptr);
}
