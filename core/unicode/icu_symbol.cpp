#include <dlfcn.h>

#include "kivo_cxx/icu.h"

namespace kivo::icu {

void* Symbol(const char* name)
{
    // The collation library brings the common one with it; both stay loaded.
    static void* const lib = ::dlopen("libicui18n.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_GLOBAL);
    return lib ? ::dlsym(lib, name) : nullptr;
}

}  // namespace kivo::icu
