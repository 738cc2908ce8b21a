/*
 * Builds and releases local backup-set records by handing the local kind's field table to the
 * shared routines; the casts here tie that table to PKIVOLOCALBKPCONF.
 */
#include "internal.h"

using kivo::backup::KindOf;

extern "C" PKIVOLOCALBKPCONF KIVOLocalBkpConfAlloc(const char *szSection, PKVLIBSZHASH pPairs)
{
    return static_cast<PKIVOLOCALBKPCONF>(kivo::backup::Alloc(*KindOf(KIVO_BKP_KIND_LOCAL), szSection, pPairs));
}

extern "C" void KIVOLocalBkpConfFree(PKIVOLOCALBKPCONF pSet)
{
    kivo::backup::Free(*KindOf(KIVO_BKP_KIND_LOCAL), pSet);
}

extern "C" void KIVOLocalBkpConfFreeAll(PKIVOLOCALBKPCONF *sets, int count)
{
    kivo::backup::FreeAll(*KindOf(KIVO_BKP_KIND_LOCAL), reinterpret_cast<void **>(sets), count);
}
