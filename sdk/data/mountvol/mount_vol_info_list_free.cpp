/*
 * Frees a whole record list, reading each link before its record goes.
 */
#include <cstdlib>

#include "kivo_mount_vol.h"

extern "C" void KIVOMountVolInfoListFree(PKIVOVOLINFOLIST pList)
{
    while (pList) {
        PKIVOVOLINFOLIST next = pList->pNext;
        std::free(pList);
        pList = next;
    }
}
