/*
 * Puts a string in front of the others by inserting at index 0.
 */
#include "kvlib_szlist.h"

extern "C" int KVLIBCSzListUnshift(PKVLIBSZLIST *ppList, const char *sz) { return KVLIBCSzListInsert(ppList, 0, sz); }
