#include <cstdio>

#include "internal.h"

extern "C" int KVLIBCFileLockCloseAll(void)
{
    int ret = 0;
    kivo::core::lock::DropIdle();
    // No LOCK_UN: in a forked child the lock belongs to the parent as well.
    for (KVLIBFILELOCK* e = kivo::core::lock::Table(); e->bit; ++e) {
        e->refCount = 0;
        if (e->fp) {
            if (std::fclose(e->fp) != 0)
                ret = -1;
            e->fp = nullptr;
        }
    }
    return ret;
}
