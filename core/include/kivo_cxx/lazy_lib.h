// Shared libraries loaded when an operation first needs them instead of at
// every program start: the updater's start-up roads (-h, -c at every boot)
// need none of them. KIVO_LAZY(soname, fn) is the library's fn, typed as its
// header declares it, or NULL when the library cannot be loaded; callers keep
// it in a static. A static program (the board's build) has nothing to load
// from: there the library is linked in and KIVO_LAZY(soname, fn) is fn itself.
// C++ only; not part of the C interface.
//
//   static const auto readFile = KIVO_LAZY("libxml2.so.2", xmlReadFile);
#pragma once

namespace kivo::lazy {

// The entry point name of the shared library soname, which the first call
// loads; NULL when either cannot be found.
void* Symbol(const char* soname, const char* name);

// A linked-in function, passed through so that a caller's NULL check reads the
// same in both builds.
template <class F>
inline F* Linked(F* fn)
{
    return fn;
}

}  // namespace kivo::lazy

// Two steps, so that a name the library's header defines as a macro (ICU's
// versioned names) is looked up by what it stands for.
#define KIVO_LAZY_NAME_(fn) #fn
#define KIVO_LAZY_NAME(fn) KIVO_LAZY_NAME_(fn)
#ifdef KIVO_STATIC_PROGRAM
#define KIVO_LAZY(soname, fn) (::kivo::lazy::Linked(&::fn))
#else
#define KIVO_LAZY(soname, fn) \
    (reinterpret_cast<decltype(&::fn)>(::kivo::lazy::Symbol(soname, KIVO_LAZY_NAME(fn))))
#endif
