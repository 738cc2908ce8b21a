/*
 * Works like realloc but frees the old block on failure, so a caller may overwrite its pointer
 * with the result.
 */
#include <cstdlib>

#include "kvlib_string.h"

extern "C" void *reallocf(void *p, size_t cb)
{
    if (!p)
        return cb ? malloc(cb) : nullptr;
    if (!cb) {
        free(p);
        return nullptr;
    }
    void *n = realloc(p, cb);
    if (!n)
        free(p);
    return n;
}
