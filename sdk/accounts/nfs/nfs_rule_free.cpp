/*
 * Releases a rule and each entry in its list; null is accepted.
 */
#include <cstdlib>

#include "kivo_nfs.h"

extern "C" void KIVONFSRuleFree(PKIVONFSRULE pRule)
{
    if (!pRule)
        return;
    for (PKIVONFSRULEENTRY e = pRule->head; e;) {
        // The link is read first because the entry is gone after the free.
        PKIVONFSRULEENTRY next = e->pNext;
        std::free(e);
        e = next;
    }
    std::free(pRule);
}
