// What the flash-cache row shares: its library handle per operation and the
// largest cache a pair of devices allows.
#pragma once

#include <cstdint>

#include "kivo_flashcache.h"
#include "kivo_vspace.h"

namespace kivo::storage::flashcache {

// The library, opened by the first symbol looked up and closed when the
// operation ends.
class Library {
public:
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { KIVOVirtualSpaceImplementLibClose(handle_); }

    // The symbol as a typed function pointer, logged when missing.
    template <typename F>
    F* Get(const char* szSymbol, const char* file, int line)
    {
        return reinterpret_cast<F*>(Raw(szSymbol, file, line));
    }

private:
    void* Raw(const char* szSymbol, const char* file, int line);
    void* handle_ = nullptr;
};

#define FCACHE_SYM(lib, name) (lib).Get<decltype(name)>(#name, __FILE_NAME__, __LINE__)

// Largest cache in KiB for cache device A over backing device B; 0 when none
// can be made.
uint64_t MaxCacheKB(const char* szCacheDev, const char* szBackingDev);

}  // namespace kivo::storage::flashcache
