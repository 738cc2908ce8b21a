// ICU, loaded when the first Unicode operation needs it instead of at every
// program start: the updater's start-up roads (-h, -c with nothing to do)
// never do. KIVO_ICU(fn) is ICU's fn, typed as its headers declare it, or
// NULL when ICU cannot be loaded. A static program (the board's build) has
// nothing to load from: there ICU is linked in and KIVO_ICU(fn) is fn itself.
// C++ only; not part of the C interface.
//
//   static const auto toUpper = KIVO_ICU(u_strToUpper);
#pragma once

#include <unicode/uvernum.h>

namespace kivo::icu {

// The named entry point of ICU (its versioned name), or NULL.
void* Symbol(const char* name);

}  // namespace kivo::icu

#define KIVO_ICU_NAME_(fn) #fn
#define KIVO_ICU_NAME(fn) KIVO_ICU_NAME_(fn)
#ifdef KIVO_ICU_LINKED
#define KIVO_ICU(fn) (&::fn)
#else
#define KIVO_ICU(fn) (reinterpret_cast<decltype(&::fn)>(::kivo::icu::Symbol(KIVO_ICU_NAME(fn))))
#endif
