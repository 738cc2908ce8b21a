/*
 * Releases a provider record and its strings; null is accepted, for the record and for each
 * string.
 */
#include <initializer_list>
#include <cstdlib>

#include "kivo_notify.h"

extern "C" void KIVOSmsProviderFree(PKIVOSMSPROVIDER pProvider)
{
    if (!pProvider)
        return;
    for (char* p : {pProvider->szName, pProvider->szSepchar, pProvider->szUrl,
                    pProvider->szTemplate})
        std::free(p);
    std::free(pProvider);
}
