/*
 * Stores a list under the "#" form of its name.
 */
#include "internal.h"

extern "C" int KVLIBCListDBSet(PKVLIBBDB pDb, const char *szName, PKVLIBSZLIST pList)
{
    return KVLIBCListDBSet1(pDb, szName, pList, 1);
}
