// ICU, loaded when the first Unicode operation needs it (kivo_cxx/lazy_lib.h).
// KIVO_ICU(fn) is ICU's fn, typed as its headers declare it, or NULL when ICU
// cannot be loaded. The collation library brings the common one with it.
// C++ only; not part of the C interface.
//
//   static const auto toUpper = KIVO_ICU(u_strToUpper);
#pragma once

#include <unicode/uvernum.h>

#include "kivo_cxx/lazy_lib.h"

#define KIVO_ICU(fn) KIVO_LAZY("libicui18n.so." U_ICU_VERSION_SHORT, fn)
