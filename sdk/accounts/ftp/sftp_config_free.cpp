/*
 * Frees what the struct owns and zeroes it; the struct itself stays the caller's.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"

extern "C" void KIVOSFTPConfigFree(PKIVOSFTPCONF pConf)
{
    if (!pConf)
        return;
    std::free(pConf->szAnonymousRoot);
    KVLIBCSzListFree(pConf->pChrootUsers);
    std::memset(pConf, 0, sizeof *pConf);
}
