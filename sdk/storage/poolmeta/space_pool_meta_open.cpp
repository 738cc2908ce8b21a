/*
 * Opens the metadata area of a pool below its volume group path, reads the header and checks magic
 * and version before handing out the version 1 operations. On success the descriptor stays open in
 * pMeta->fd. Each failure after the parameter check leaves -1 there and *pOps untouched.
 */
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOSpacePoolMetaOpen(const char *szVGPath, int flags, PPOOL_META pMeta, PPOOL_META_OPERATOR pOps)
{
    if (!szVGPath || !pMeta || !pOps) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    pMeta->fd = -1;
    std::snprintf(pMeta->szPath, sizeof pMeta->szPath, "%s/" POOL_META_AREA_NAME, szVGPath);
    // Just the access mode of flags is passed on, so bits such as O_CREAT or O_TRUNC never reach
    // open.
    const int fd = ::open(pMeta->szPath, (flags & O_ACCMODE) | O_CLOEXEC);
    if (fd < 0) {
        STORAGE_LOG(LOG_ERR, "Failed to open path: %s, errno=%m", pMeta->szPath);
        return -1;
    }
    pMeta->fd = fd;
    auto fail = [&] {
        ::close(fd);
        pMeta->fd = -1;
        return -1;
    };
    if (KIVOSpacePoolMetaHeaderRead(fd, pMeta) != 0) {
        STORAGE_LOG(LOG_ERR, "failed to ReadHeader of pool meta operators");
        return fail();
    }
    // Bounded by the field size, as a magic read from disk need not end in a null byte.
    if (std::strncmp(pMeta->szMagic, POOL_META_MAGIC, sizeof pMeta->szMagic) != 0) {
        STORAGE_LOG(LOG_ERR, "bad magic number: %.64s", pMeta->szMagic);
        return fail();
    }
    if (pMeta->version != 1) {
        STORAGE_LOG(LOG_ERR, "failed to init pool meta operators, version: %u", pMeta->version);
        return fail();
    }
    *pOps = kivo::storage::poolmeta::kOperatorsV1;
    return 0;
}
