/*
 * Copies a deny list from disk into heap memory, so that the caller can work on it after the file
 * is closed. The file is opened through the auto-block helper with a shared lock, measured again,
 * mapped, copied and unmapped. The caller owns the buffer only when the result is above 0.
 */
#include "steps/autoblock/deny_list.h"
#include "steps/common/step_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "kivo_autoblock.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"

extern "C" long UPDTReadDenyFile(const char* szPath, char** ppBuf)
{
    if (!szPath || !ppBuf) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *ppBuf = nullptr;
    struct stat st;
    if (stat(szPath, &st) != 0) {
        // Kept at once, since later calls may change errno.
        const int e = errno;
        if (e == ENOENT) {
            UPDT_STEP_LOG(LOG_ERR, "file does not exists [%s], errno=[%d/%m]", szPath, e);
            return 0;
        }
        UPDT_STEP_LOG(LOG_ERR, "Can't not stat file [%s], errno=[%d/%m]", szPath, e);
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    // LOCK_NB asks not to wait: a list locked elsewhere counts as a failed open.
    const int fd = AutoBlockIFileOpen(szPath, O_RDONLY | O_CLOEXEC, LOCK_SH | LOCK_NB);
    if (fd < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Fail to open [%s], errno=[%d/%m]", szPath, errno);
        return -1;
    }
    // The size that counts is the locked file's: the list may have changed
    // between the stat and the lock.
    long result = -1;
    if (fstat(fd, &st) != 0) {
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
    } else if (st.st_size == 0) {
        result = 0;  // nothing to map, nothing to convert
    } else {
        const size_t size = static_cast<size_t>(st.st_size);
        void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        // Allocated only after a good mapping, so a null copy in the later branch can only mean
        // that memory ran out.
        char* copy = map == MAP_FAILED ? nullptr : static_cast<char*>(std::malloc(size));
        if (map == MAP_FAILED) {
            UPDT_STEP_LOG(LOG_ERR, "mmap() failed!! errno=[%d/%m]", errno);
            KVLIBC_ERR_SET(ERR_MMAP_FAILED);
        } else if (!copy) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        } else {
            // The mapping ends below, so its bytes must be copied out before that.
            std::memcpy(copy, map, size);
            *ppBuf = copy;
            result = static_cast<long>(size);
        }
        if (map != MAP_FAILED)
            munmap(map, size);
    }
    AutoBlockIFileClose(fd);
    return result;
}
