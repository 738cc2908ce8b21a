/*
 * Gives back one hold on each table entry named in bits; the last hold drops the flock and hands
 * the open stream to the idle store for the next lock.
 */
#include <cstdio>
#include <sys/file.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCFileUnlock(unsigned int bits)
{
    int ret = 0;
    for (KVLIBFILELOCK* e = kivo::core::lock::Table(); e->bit; ++e) {
        if (!e->fp || !(e->bit & bits))
            continue;
        if (e->refCount > 1) {
            // With refCount 2, this call leaves 1 and the flock stays held.
            --e->refCount;
            continue;
        }
        if (::flock(fileno(e->fp), LOCK_UN) != 0) {
            KVLIBC_ERR_SET(ERR_UNLOCK_FAILED);
            ret = -1;
            if (std::fclose(e->fp) != 0)
                ret = -1;
        } else {
            kivo::core::lock::KeepIdle(e, e->fp);
        }
        e->fp = nullptr;
        e->refCount = 0;
        e->mode = 0;
    }
    return ret;
}
