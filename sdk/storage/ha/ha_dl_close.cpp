/*
 * Closes the HA library and resets the shared state, so the next KIVOHADlInit opens it afresh.
 */
#include <dlfcn.h>

#include "internal.h"
#include "kivo_ha.h"

extern "C" void KIVOHADlClose(void)
{
    auto& lib = kivo::storage::ha::State();
    if (lib.handle)
        ::dlclose(lib.handle);
    lib.handle = nullptr;
    lib.closeAfterUse = 1;
}
