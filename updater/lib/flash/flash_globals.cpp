// What the flash work keeps between its operations in one run.
#include "flash.h"

extern "C" {

uint32_t gEraseBlockSize;
uint64_t gTotalBytes;
uint64_t gDoneBytes;

}  // extern "C"
