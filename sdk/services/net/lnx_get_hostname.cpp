/*
 * Gives the host name up to its first dot, read under the shared host lock; 1 means a name, 0 an
 * empty one.
 */
#include <cstring>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVOLnxGetHostname(char *szBuf)
{
    if (!szBuf) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::NamedLock lock(kivo::net::kHostShared, kivo::net::kLockTimeoutSec);
    if (!lock)
        return -1;
    char name[64] = {};
    if (gethostname(name, sizeof name) != 0) {
        KVLIBC_ERR_SET(ERR_KILL_FAILED);
        return -1;
    }
    // gethostname need not terminate a name it had to cut.
    name[sizeof name - 1] = '\0';
    if (char *dot = std::strchr(name, '.'))
        *dot = '\0';
    // No size is passed in: szBuf must have room for 64 bytes.
    std::strcpy(szBuf, name);
    return name[0] ? 1 : 0;
}
