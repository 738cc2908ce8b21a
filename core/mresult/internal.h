#pragma once
#include "kvlib_error.h"
#include "kvlib_mresult.h"

namespace kivo::core::mresult {

// Header words, one word per item and a spare word.
inline constexpr unsigned long long kFixedBytes = 16;

}  // namespace kivo::core::mresult
