/*
 * Forwards to KIVOHASpaceDelete in the HA library.
 */
#include "internal.h"
#include "kivo_ha.h"

extern "C" int KIVOHASpaceDeleteDl(const char* szSpacePath)
{
    using Fn = int (*)(const char*);
    auto f = reinterpret_cast<Fn>(kivo::storage::ha::WrapperSymbol("KIVOHASpaceDelete", __FILE_NAME__, __LINE__));
    // A null f gives -1, and WrapperDone runs in either case.
    const int r = f ? f(szSpacePath) : -1;
    kivo::storage::ha::WrapperDone();
    return r;
}
