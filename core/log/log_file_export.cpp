/*
 * Prints the records of a ring log to a text file, oldest first, and repairs the log's tail when
 * the walk stopped before it. The output file is opened first, then the log is locked and stays
 * locked through reading, printing and repair. Each record is read without its length field and
 * handed to KIVOLogRecordPrint. A log still without a full header gives an empty output file and
 * success.
 */
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

namespace {

// Moves the tail to where the reading stopped, cutting off what could not be
// read; still under the lock, so that no writer's record is undone.
bool RepairTail(const char *szLogPath, int lockedFd, int32_t stop)
{
    // The locked descriptor was opened read-only, so the repair needs a second one for writing.
    kivo::UniqueFd fd(::open(szLogPath, O_WRONLY | O_CLOEXEC));
    struct stat a, b;
    // The path is opened anew, so device and inode must match the locked file; otherwise the stop
    // offset would be written into a different log.
    if (!fd || fstat(fd.get(), &a) != 0 || fstat(lockedFd, &b) != 0 || a.st_ino != b.st_ino ||
        a.st_dev != b.st_dev) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    if (KIVOLogTailSet(fd.get(), stop) < 0)
        return false;
    return fd.close() == 0;
}

}  // namespace

extern "C" int KIVOLogFileExport(const char *szLogPath, const char *szOutFile, const char *szLang)
{
    if (!szLogPath || !szOutFile || !ValidLanguage(szLang)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Checked before the output is opened, so that a missing log neither creates nor truncates the
    // output file.
    struct stat st;
    if (stat(szLogPath, &st) != 0) {
        KIVO_LOG_BARE(LOG_DEBUG, "Kivotera log file %s not exist", szLogPath);
        KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
        return -1;
    }
    kivo::UniqueFd outFd(::open(szOutFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    kivo::UniqueFile out(outFd ? fdopen(outFd.get(), "w") : nullptr);
    if (!out) {
        KIVO_LOG_BARE(LOG_ERR, "output log file open failed [%d].\n", errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // The stream now owns the descriptor. Had fdopen failed, outFd would still hold it and close
    // it.
    outFd.release();

    LockedLog log;
    const OpenResult opened = OpenLocked(szLogPath, O_RDONLY, 1, log);
    if (opened == OpenResult::kLockFailed)
        KIVO_LOG_BARE(LOG_ERR, "log file lock failed");
    if (opened != OpenResult::kOk)
        return -1;
    const int fd = log.fd.get();
    if (fstat(fd, &st) != 0) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    // Shorter than its header: a writer makes the file before it takes the
    // lock and writes the header, so the log holds no record yet.
    const bool born = st.st_size < KIVO_LOG_HEADER_SIZE;
    const int32_t head = born ? KIVO_LOG_HEADER_SIZE : KIVOLogHeadGet(fd);
    const int32_t tail = born ? KIVO_LOG_HEADER_SIZE : KIVOLogTailGet(fd);
    if (head < 0 || tail < 0) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    bool readFailed = false;
    // A damaged header: nothing can be read, and nothing is repaired here;
    // the next writer starts the log afresh.
    WalkResult walk{tail, WalkEnd::kTail, 0};
    if (!born && !RingInFile(head, tail, st.st_size)) {
        KIVO_LOG(LOG_ERR, "log file %s has head %d and tail %d outside its %lld bytes", szLogPath,
                 head, tail, static_cast<long long>(st.st_size));
    } else if (!born) {
        try {
            std::string record;
            walk = WalkRing(fd, st.st_size, head, tail, [&](int32_t off, uint16_t cb) {
                // The callback cannot stop the walk, so after a failed read it lets the remaining
                // records pass.
                if (readFailed)
                    return;
                // The walk reports the length with its 2-byte field included. A record of 40 bytes
                // at offset 100 is read as 38 bytes from 102.
                record.resize(cb - 2u);
                if (!ReadAt(fd, off + 2, record.data(), cb - 2)) {
                    readFailed = true;
                    return;
                }
                KIVOLogRecordPrint(out.get(), record.data(), szLang, cb - 2);
            });
        } catch (const std::bad_alloc &) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    // Leaves before the repair: a record that failed to read here is no reason to move the tail.
    if (readFailed) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    if (walk.end == WalkEnd::kNoFirst) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    if (walk.end == WalkEnd::kFormat)
        KIVO_LOG_BARE(LOG_ERR, "Log format error line%d", walk.line);

    // ferror catches a print that failed earlier, and fclose one that shows only at closing. Both
    // results are kept until the log has been repaired.
    const bool written = fflush(out.get()) == 0 && !ferror(out.get());
    const bool closed = fclose(out.release()) == 0;
    // walk starts out with stop equal to tail, so a log that was not walked is never repaired.
    if (walk.stop != tail && !RepairTail(szLogPath, fd, walk.stop))
        return -1;
    if (!written || !closed) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
