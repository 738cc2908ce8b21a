/*
 * Looks up functions of the HA library by name, opening the library first if need be, and gives
 * the wrappers their shared steps before and after a call.
 */
#include <dlfcn.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_ha.h"
#include "kvlib_error.h"

extern "C" int KIVOHADlGetFP(const char* szSymbol, void** ppFunc)
{
    if (!ppFunc) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (const int r = KIVOHADlInit(); r != 0)
        return r;
    ::dlerror();
    // A missing symbol is no failure here: the result is 0 with a null *ppFunc, so callers must
    // test the pointer.
    void* f = ::dlsym(kivo::storage::ha::State().handle, szSymbol);
    *ppFunc = ::dlerror() ? nullptr : f;
    return 0;
}

namespace kivo::storage::ha {

void* WrapperSymbol(const char* szSymbol, const char* file, int line)
{
    void* f = nullptr;
    // The -2 for HA not running passes this test; f is then still null and the second message is
    // logged.
    if (KIVOHADlGetFP(szSymbol, &f) == -1) {
        KIVO_LOG_AT(LOG_ERR, file, line, "Failed to KIVOHADlGetFP.\n");
        return nullptr;
    }
    if (!f)
        KIVO_LOG_AT(LOG_ERR, file, line, "null function pointer.\n");
    return f;
}

void WrapperDone()
{
    // The flag is 0 while the loader holds the library open, so it stays loaded between calls.
    if (State().closeAfterUse)
        KIVOHADlClose();
}

}  // namespace kivo::storage::ha
