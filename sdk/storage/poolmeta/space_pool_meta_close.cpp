/*
 * Closes the metadata descriptor and marks it -1, so a repeated call does nothing.
 */
#include <unistd.h>

#include "kivo_pool_meta.h"

extern "C" void KIVOSpacePoolMetaClose(PPOOL_META pMeta)
{
    if (pMeta && pMeta->fd >= 0) {
        ::close(pMeta->fd);
        pMeta->fd = -1;
    }
}
