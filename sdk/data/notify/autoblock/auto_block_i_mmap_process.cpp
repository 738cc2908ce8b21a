/*
 * Runs one operation over the deny list: opens and locks the file, lets WalkLocked visit the
 * records, then unlocks and closes it whatever the result.
 */
#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int AutoBlockIMmapProcess(PKIVOAUTOBLOCKMMAP pParam, int fdOut, char **keys)
{
    if (!pParam || pParam->size <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const int fd = AutoBlockIFileOpen(pParam->szPath, pParam->openFlags, pParam->flockOp);
    if (fd < 0)
        return -1;
    const int result = kivo::autoblock::WalkLocked(*pParam, fd, fdOut, keys);
    AutoBlockIFileClose(fd);
    return result;
}
