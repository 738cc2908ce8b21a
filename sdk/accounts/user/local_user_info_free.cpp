/*
 * Frees a local user list node by node and nulls the caller's head afterwards.
 */
#include <cstdlib>

#include "kivo_user.h"

extern "C" void KIVOLocalUserInfoFree(PKIVOLOCALUSERINFO *ppList)
{
    if (!ppList)
        return;
    for (PKIVOLOCALUSERINFO p = *ppList; p;) {
        PKIVOLOCALUSERINFO next = p->pNext;
        std::free(p->szName);
        std::free(p);
        p = next;
    }
    *ppList = nullptr;
}
