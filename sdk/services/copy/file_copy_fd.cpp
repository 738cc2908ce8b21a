/*
 * Copies up to a given number of bytes between two open descriptors through a 1 MiB buffer that
 * each thread keeps. A round asks for cancellation, reads a piece, writes all of it and reports
 * progress, so a cancel takes effect between pieces. System errors are turned into the library's
 * error codes. Copying starts at the descriptors' current offsets, and both are left open for the
 * caller to close.
 */
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"

namespace {

constexpr size_t kStep = 1 << 20;

// One buffer for the life of the thread: a tree of small files would
// otherwise map and unmap a mebibyte per file.
char *Buffer()
{
    thread_local std::unique_ptr<char[]> buf;
    if (!buf)
        buf.reset(new (std::nothrow) char[kStep]);
    // NULL if the allocation failed; buf then stays empty and the next call tries again.
    return buf.get();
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
    // cbSize counts down what remains. For 2.5 MiB the reads ask for 1 MiB, 1 MiB and 512 KiB;
    // short reads just take more rounds.
    while (cbSize > 0) {
        if (pfnCancel && pfnCancel()) {
            // Set to true on a cancel and otherwise not written, so the caller must initialise it.
            if (pCancelled)
                *pCancelled = true;
            KVLIBC_ERR_SET(ERR_CANCELLED);
            return -1;
        }
        const ssize_t n = read(srcFd, buf, cbSize < kStep ? static_cast<size_t>(cbSize) : kStep);
        if (n < 0) {
            // An interrupted read goes back to the head of the loop, where cancellation is asked
            // for again.
            if (errno == EINTR)
                continue;
            const int e = errno;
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
        // The source may end before cbSize bytes; that is a shorter copy and still success.
        if (n == 0)
            return 0;
        if (COPYIWriteAll(dstFd, buf, static_cast<size_t>(n)) != n) {
            // Saved at once, because later calls, logging among them, may change errno.
            const int e = errno;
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
        const uint64_t got = static_cast<uint64_t>(n);
        cbSize -= got;
        done += got;
        // Runs after the write, so the total covers only bytes that have been handed to dstFd.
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

// Gives the full count or -1. Bytes written before a failure are not reported.
extern "C" ssize_t COPYIWriteAll(int fd, const void *pBuf, size_t cb)
{
    return kivo::WriteAll(fd, pBuf, cb) ? static_cast<ssize_t>(cb) : -1;
}
