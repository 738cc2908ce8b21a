// A text copied into a fixed field of a record, cut to the field and always
// ended. For the fields whose cut is the format's own (a list that counts
// only to its 127th character) or whose longer texts are refused further on.
// C++ only; not part of the C interface.
#pragma once

#include <cstddef>
#include <cstring>

namespace kivo {

// The characters copied: at most cb - 1.
inline size_t CopyCut(char *dst, size_t cb, const char *src)
{
    if (cb == 0)
        return 0;
    const size_t n = strnlen(src, cb - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return n;
}

template <size_t N>
size_t CopyCut(char (&dst)[N], const char *src)
{
    return CopyCut(dst, N, src);
}

}  // namespace kivo
