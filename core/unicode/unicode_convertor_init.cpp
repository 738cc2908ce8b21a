#include "kvlib_unicode.h"

// Converters open on first use; nothing needs to happen here.
extern "C" int KVLIBCUnicodeConvertorInit(void) { return 1; }
