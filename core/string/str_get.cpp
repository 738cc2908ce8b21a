/*
 * Formats into a new buffer that grows to fit; the caller owns the result, which is null on
 * failure.
 */
#include "internal.h"

extern "C" char *KVLIBCStrGet(const char *format, ...)
{
    size_t cb = 0;
    va_list args;
    va_start(args, format);
    char *r = kivo::core::string::FormatLoop(nullptr, &cb, nullptr, format, args);
    va_end(args);
    return r;
}
