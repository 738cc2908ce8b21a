/*
 * Frees a string with the allocator that KVLIBCStrGet and KVLIBCStrSet draw on.
 */
#include <cstdlib>

#include "kvlib_string.h"

extern "C" void KVLIBCStrFree(char *sz) { free(sz); }
