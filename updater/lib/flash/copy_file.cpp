/*
 * Copies exactly size bytes from a source file to a flash device, one chunk at a time, and
 * advances the shared progress counter as it goes. It neither erases nor verifies: UPDTDoPatch
 * erases before the call, verifies after it, and resets the counter before each attempt.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int UPDTCopyFile(const char* szSource, const char* szDevice, int64_t size, int64_t chunk)
{
    kivo::UniqueFd in;
    updt::flash::FlashFd out;
    kivo::CPtr<char> buf;
    const kivo::LogSite site = KIVO_LOG_SITE;
    if (!updt::flash::OpenForTransfer(szSource, szDevice, O_WRONLY, size, chunk, site, &in, &out, &buf))
        return -1;
    int64_t copied = 0;
    // Never past the planned size: the plan and the directory know no more.
    while (copied < size) {
        // With size 40000 and chunk 16384 the requests are 16384, 16384 and 7232 bytes.
        const size_t want = static_cast<size_t>(std::min(chunk, size - copied));
        const ssize_t n = updt::flash::ReadSource(in.get(), buf.get(), want, szSource, site);
        if (n < 0)
            return -1;
        // The source ended early; the CheckWhole call after the loop compares the count with size.
        if (n == 0)
            break;
        // A short write counts as a failure too; the copy is not resumed from the middle.
        if (PlatformFlashWrite(out.get(), buf.get(), static_cast<size_t>(n)) != n) {
            KIVO_LOG_FILE_FN(LOG_ERR, "write file [%s] error: (%d) %s.", szDevice, errno,
                             strerror(errno));
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return -1;
        }
        copied += n;
        gDoneBytes += static_cast<uint64_t>(n);
        updt::flash::WriteProgress();
    }
    if (!updt::flash::CheckWhole(copied, size, szSource, site))
        return -1;
    if (out.close() != 0) {
        KIVO_LOG_FILE_FN(LOG_ERR, "write file [%s] error: (%d) %s.", szDevice, errno,
                         strerror(errno));
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
