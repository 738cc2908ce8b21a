/*
 * Makes a record for an open stream file. The lock is taken before the size and header are read,
 * so writers that honour it cannot change them meanwhile. The descriptor remains the caller's.
 */
#include <cstdlib>
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" PKIVOEAS KIVOEASOpen(int fd, int lockMode)
{
    if (fd < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    auto *p = static_cast<PKIVOEAS>(std::calloc(1, sizeof(KIVOEAS)));
    if (!p) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    p->fd = fd;
    p->lockMode = KIVO_EAS_LOCK_NONE;
    if (KIVOEASLockSet(p, lockMode) != 0) {
        std::free(p);
        return nullptr;
    }
    const off_t end = lseek(fd, 0, SEEK_END);
    // An empty file gets a new header in memory; any other must parse.
    const int r = end == 0 ? EASIInitHeader(p) : end > 0 ? EASIReadHeader(p) : -1;
    if (r != 0) {
        if (end < 0)
            KVLIBC_ERR_SET(ERR_READ_FAILED);
        // Closing may record an error of its own, so the first code is saved and put back.
        const int code = KVLIBCErrGet();
        KIVOEASClose(p);
        KVLIBCErrSetCode(code);
        return nullptr;
    }
    return p;
}
