/*
 * Takes the layer lock with flock on a file of its own and hands the open stream to the caller,
 * who gives it back through KIVOVirtualSpaceLayerUnlock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "../util/internal.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceLayerLock(int mode, FILE **ppLock)
{
    if (mode == 0 || !ppLock) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Never truncated, never through a link: the file only carries the lock.
    const int fd = ::open(SZF_VSPACE_LAYER_LOCK, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE *fp = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!fp) {
        KIVO_LOG(LOG_ERR, "failed to fopen %s, errno=%m", SZF_VSPACE_LAYER_LOCK);
        // Without a stream the descriptor is still ours to close; later fclose closes both.
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // Every nonzero mode but VSPACE_LOCK_SH locks exclusively.
    const int op = mode == VSPACE_LOCK_SH ? LOCK_SH : LOCK_EX;
    // 201 tries with 50 ms after each give up after about 10 seconds.
    for (int i = 0; i < 201; ++i) {
        if (::flock(fd, op | LOCK_NB) == 0) {
            *ppLock = fp;
            return 0;
        }
        KIVO_LOG(LOG_ERR, "failed to lock %s, errno=%m", SZF_VSPACE_LAYER_LOCK);
        ::usleep(50 * 1000);
    }
    std::fclose(fp);
    return -1;
}
