/*
 * Forwards to KIVODrbdNameGet in the HA library, and returns -1 when that function cannot be had.
 */
#include "internal.h"
#include "kivo_ha.h"

extern "C" int KIVOHADrbdCheckDl(const char* szSpacePath, char* szOut, int cbOut)
{
    using Fn = int (*)(const char*, char*, int);
    auto f = reinterpret_cast<Fn>(kivo::storage::ha::WrapperSymbol("KIVODrbdNameGet", __FILE_NAME__, __LINE__));
    const int r = f ? f(szSpacePath, szOut, cbOut) : -1;
    // Must follow the call, since closing the library could unmap the code f points to.
    kivo::storage::ha::WrapperDone();
    return r;
}
