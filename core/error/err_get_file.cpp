/*
 * Returns the recorded source file pointer without copying the text.
 */
#include "internal.h"

extern "C" const char *KVLIBCErrGetFile(void) { return kivo::core::error::State().szFile; }
