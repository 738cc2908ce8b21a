/*
 * Opens the HA library once per process and runs its own initialiser before anything else is
 * called in it. The handle in State() marks success: while it is set, later calls return 0 at
 * once.
 */
#include <dlfcn.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_ha.h"

namespace kivo::storage::ha {

// Built on the first call and shared by the loader, the closer and the wrappers.
Library& State()
{
    static Library lib;
    return lib;
}

}  // namespace kivo::storage::ha

extern "C" int KIVOHADlInit(void)
{
    auto& lib = kivo::storage::ha::State();
    if (lib.handle)
        return 0;
    // -2 tells a system without running HA from a library that fails to load, which gives -1.
    if (!KIVOHAIsRunning())
        return -2;
    lib.handle = ::dlopen(SZF_HA_LIBRARY, RTLD_LAZY);
    if (!lib.handle) {
        KIVO_LOG(LOG_ERR, "Failed to dlopen.\n");
        return -1;
    }
    // Keeps WrapperDone from closing the library; KIVOHADlClose sets the flag back to 1 if
    // initialising fails.
    lib.closeAfterUse = 0;
    ::dlerror();
    auto init = reinterpret_cast<int (*)(void)>(::dlsym(lib.handle, "HAEnvPathInit"));
    const char* err = ::dlerror();
    bool ok = false;
    if (err)
        KIVO_LOG(LOG_ERR, "Failed to dlsym: %s\n", err);
    else if (!init)
        KIVO_LOG(LOG_ERR, "null function pointer.\n");
    else if (init() == -1)
        KIVO_LOG(LOG_ERR, "Failed to HAEnvPathInit.\n");
    else
        ok = true;
    if (!ok) {
        // A library left open here would serve later calls uninitialised:
        // the next call opens and initialises it again.
        KIVOHADlClose();
        return -1;
    }
    return 0;
}
