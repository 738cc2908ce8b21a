#include <cstdio>
#include <cstring>
#include <strings.h>

#include "kivo_backup.h"
#include "kivo_net.h"

extern "C" int KIVOBkpServerResolve(const char *szHost, const char *szKnownAddr, PKIVONETADDR pOut, int max)
{
    if ((!szHost && !szKnownAddr) || !pOut || max <= 0)
        return 0;
    // Only the text: the family stays as the caller set it.
    auto Known = [&] {
        std::snprintf(pOut[0].szAddr, sizeof pOut[0].szAddr, "%s", szKnownAddr ? szKnownAddr : "");
        return 1;
    };
    if (!szHost || !*szHost)
        return Known();
    if (!szKnownAddr || !*szKnownAddr)
        return KIVONetHostResolve(szHost, pOut, max, 0);
    // The last known address is kept while it still belongs to the name.
    char name[64] = {};
    KIVOBkpINmbLookupName(szKnownAddr, name, sizeof name);
    if (strcasecmp(szHost, name) == 0)
        return Known();
    const int n = KIVONetHostResolve(szHost, pOut, max, 0);
    for (int i = 0; i < n && i < max; ++i)
        if (strcasecmp(pOut[i].szAddr, szKnownAddr) == 0)
            return Known();
    return n > 0 ? n : Known();
}
