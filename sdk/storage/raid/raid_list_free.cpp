/*
 * Frees an array list with its records and their members.
 */
#include <cstdlib>

#include "kivo_raid.h"

extern "C" void KIVORaidListFree(PRAID_LIST pList)
{
    while (pList) {
        PRAID_LIST next = pList->pNext;
        KIVORaidInfoFree(pList->pInfo);
        std::free(pList);
        pList = next;
    }
}
