/*
 * Resolves a symbol from a shared library, opening the library on first use. The handle is kept in
 * *ppHandle once a symbol was found, so later calls with it need no library name.
 */
#include <dlfcn.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" void* KIVOVirtualSpaceImplementSymGet(void** ppHandle, const char* szLibrary, const char* szSymbol)
{
    if (!ppHandle || !szSymbol) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    void* handle = *ppHandle;
    const bool opened = !handle;
    if (opened) {
        if (!szLibrary) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return nullptr;
        }
        // RTLD_NODELETE keeps the library mapped after dlclose, so addresses taken from it stay
        // valid.
        if (!(handle = ::dlopen(szLibrary, RTLD_LAZY | RTLD_NODELETE))) {
            KIVO_LOG(LOG_ERR, "Failed to dlopen [%s], errno=%m.", szLibrary);
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return nullptr;
        }
    }
    ::dlerror();
    void* sym = ::dlsym(handle, szSymbol);
    // A symbol's value may be NULL, so dlerror, cleared just before the lookup, tells a failure.
    if (const char* err = ::dlerror()) {
        KIVO_LOG(LOG_ERR, "Failed to dlsym, errno=%s.", err);
        KVLIBC_ERR_SET(ERR_VSPACE_SYMBOL);
        // A handle the caller passed in stays open.
        if (opened)
            ::dlclose(handle);
        return nullptr;
    }
    *ppHandle = handle;
    return sym;
}
