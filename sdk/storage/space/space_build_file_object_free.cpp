/*
 * Frees a chain of build objects with their string lists, reading each pNext before its object
 * goes; null does nothing.
 */
#include <cstdlib>

#include "kivo_space.h"

extern "C" void KIVOSpaceBuildFileObjectFree(PSPACE_BUILD_OBJECT pList)
{
    while (pList) {
        PSPACE_BUILD_OBJECT next = pList->pNext;
        KVLIBCSzListFree(pList->pBuildingDevices);
        KVLIBCSzListFree(pList->pDisks);
        std::free(pList);
        pList = next;
    }
}
