/*
 * Forces the stream file's data to disk with fsync; KIVOEASWrite ends each successful rewrite with
 * it.
 */
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOEASFlush(PKIVOEAS pEas)
{
    if (!pEas || pEas->fd < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (fsync(pEas->fd) != 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    return 0;
}
