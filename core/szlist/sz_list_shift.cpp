/*
 * Takes off the first item; an empty list is refused, since index 0 is not below nItem.
 */
#include "kvlib_szlist.h"

extern "C" char *KVLIBCSzListShift(PKVLIBSZLIST pList) { return KVLIBCSzListRemove(pList, 0); }
