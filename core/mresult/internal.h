#pragma once
#include "kvlib_mresult.h"

namespace kivo::core::mresult {

// Header words, one word per item and a spare word.
inline constexpr unsigned long long kFixedBytes = 16;

// Checks pMResult (or, with szCondition about the index, the index): logs the
// condition text and records ERR_BAD_PARAMETERS when it fails.
bool Check(bool ok, const char *szCondition, const char *szFile, int line);

}  // namespace kivo::core::mresult
