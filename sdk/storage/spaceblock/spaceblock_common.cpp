// What the block readers and writers share.
#include <fcntl.h>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"

namespace kivo::storage::spaceblock {

// The offset set here is what lets readers and writers carry on with plain sequential calls.
UniqueFd OpenAtBlock(const char* szDisk, int flags)
{
    UniqueFd fd(::open(szDisk, flags | O_CLOEXEC));
    if (!fd) {
        STORAGE_LOG(LOG_ERR, "Failed to open path: %s, errno=%m", szDisk);
        return fd;
    }
    // Comparing with the wanted offset catches both the -1 of a failed seek and any other
    // position.
    if (::lseek64(fd.get(), KIVO_BLOCK_OFFSET, SEEK_SET) != KIVO_BLOCK_OFFSET) {
        STORAGE_LOG(LOG_ERR, "lseek failed: %s,  msg:%m", szDisk);
        return UniqueFd();
    }
    return fd;
}

}  // namespace kivo::storage::spaceblock
