/*
 * Releases slots and strings together, as they share one block; null is accepted.
 */
#include <cstdlib>

#include "kvlib_szhash.h"

extern "C" void KVLIBCSzHashFree(PKVLIBSZHASH pHash) { free(pHash); }
