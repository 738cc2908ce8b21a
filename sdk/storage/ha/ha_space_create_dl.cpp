/*
 * Forwards to KIVOHASpaceCreate in the HA library, looked up at each call.
 */
#include "internal.h"
#include "kivo_ha.h"

extern "C" int KIVOHASpaceCreateDl(const char* szSpacePath, const char* szDevice)
{
    using Fn = int (*)(const char*, const char*);
    auto f = reinterpret_cast<Fn>(kivo::storage::ha::WrapperSymbol("KIVOHASpaceCreate", __FILE_NAME__, __LINE__));
    // The type Fn must match the library's function, as the cast hides any mismatch from the
    // compiler.
    const int r = f ? f(szSpacePath, szDevice) : -1;
    kivo::storage::ha::WrapperDone();
    return r;
}
