/*
 * Returns the source line recorded in the error state.
 */
#include "internal.h"

extern "C" int KVLIBCErrGetLine(void) { return kivo::core::error::State().line; }
