#include "kvlib_unicode.h"

// The collator opens on first use; nothing needs to happen here.
extern "C" int KVLIBCUnicodeCollatorInit(void) { return 1; }
