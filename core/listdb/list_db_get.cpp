/*
 * Reads the list stored under the "#" form of a name.
 */
#include "internal.h"

extern "C" PKVLIBSZLIST KVLIBCListDBGet(PKVLIBBDB pDb, const char *szName)
{
    return KVLIBCListDBGet1(pDb, szName, 1);
}
