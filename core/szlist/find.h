#pragma once
#include "internal.h"

namespace kivo::core::szlist {
// The find operations: binary search in the list's own sorted mode, linear
// in an unsorted one; the other sorted mode is refused.
int FindIn(PKVLIBSZLIST l, const char* sz, int mode);
}
