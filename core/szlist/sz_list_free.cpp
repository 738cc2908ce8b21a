/*
 * Releases items and strings together, as they share one block.
 */
#include <cstdlib>

#include "kvlib_szlist.h"

extern "C" void KVLIBCSzListFree(PKVLIBSZLIST pList) { free(pList); }
