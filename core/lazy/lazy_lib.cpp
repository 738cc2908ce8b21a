#include <dlfcn.h>

#include "kivo_cxx/lazy_lib.h"

namespace kivo::lazy {

void* Symbol(const char* soname, const char* name)
{
    // Loaded once and never closed: a second open only counts a reference.
    void* const lib = ::dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
    return lib ? ::dlsym(lib, name) : nullptr;
}

}  // namespace kivo::lazy
