/*
 * Empties a list in place: strings are stored from the end of the block again, and all space past
 * the header counts as free. The sort mode stays.
 */
#include "kvlib_szlist.h"

extern "C" void KVLIBCSzListRemoveAll(PKVLIBSZLIST pList)
{
    if (!pList)
        return;
    pList->nItem = 0;
    pList->pStrTop = static_cast<uint32_t>(pList->cbAlloc);
    pList->cbFree = pList->cbAlloc - KVLIBSZLIST_HEADER_SIZE;
    reinterpret_cast<char *>(pList)[pList->pEmpty] = '\0';
}
