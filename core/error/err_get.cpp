/*
 * Returns the code currently held in the error state.
 */
#include "internal.h"

extern "C" int KVLIBCErrGet(void) { return kivo::core::error::State().code; }
