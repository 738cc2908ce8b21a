/*
 * Takes, changes or drops an fcntl lock over the whole stream file, recording the mode only once
 * the lock call has succeeded.
 */
#include <fcntl.h>
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOEASLockSet(PKIVOEAS pEas, int mode)
{
    if (!pEas || pEas->fd < 0 || mode < KIVO_EAS_LOCK_READ || mode > KIVO_EAS_LOCK_NONE) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The mode is the index, so the order must match the KIVO_EAS_LOCK_ values.
    static const short kTypes[] = {F_RDLCK, F_WRLCK, F_UNLCK};
    struct flock64 fl = {};
    fl.l_type = kTypes[mode];
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // A length of 0 reaches to the end of the file, however far it grows.
    fl.l_len = 0;
    fl.l_pid = getpid();
    // Never waited for: a file another process holds is busy now.
    if (fcntl(pEas->fd, F_SETLK64, &fl) != 0) {
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    }
    pEas->lockMode = mode;
    return 0;
}
