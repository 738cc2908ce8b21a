// Setting a pair of a string hash from texts that carry their length.
// C++ only; not part of the C interface.
#pragma once
#include <string_view>

#include "kvlib_szhash.h"

namespace kivo {

// KVLIBCSzHashSetValue of the two texts, which hold no NUL and need none
// after them: a reader can set the fields of a record where they lie.
int SzHashSetValue(PKVLIBSZHASH* ppHash, std::string_view key, std::string_view value);

}  // namespace kivo
