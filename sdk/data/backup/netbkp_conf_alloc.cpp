/*
 * Hands the network kind's table to the shared allocate and free routines, which see records as
 * untyped pointers; the casts tie that table to PKIVONETBKPCONF.
 */
#include "internal.h"

using kivo::backup::KindOf;

extern "C" PKIVONETBKPCONF KIVONetBkpConfAlloc(const char *szSection, PKVLIBSZHASH pPairs)
{
    return static_cast<PKIVONETBKPCONF>(kivo::backup::Alloc(*KindOf(KIVO_BKP_KIND_NET), szSection, pPairs));
}

extern "C" void KIVONetBkpConfFree(PKIVONETBKPCONF pSet)
{
    kivo::backup::Free(*KindOf(KIVO_BKP_KIND_NET), pSet);
}

extern "C" void KIVONetBkpConfFreeAll(PKIVONETBKPCONF *sets, int count)
{
    kivo::backup::FreeAll(*KindOf(KIVO_BKP_KIND_NET), reinterpret_cast<void **>(sets), count);
}
