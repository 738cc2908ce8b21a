// The C interface's guard against exceptions. C++ only.
#pragma once

#include <new>

#include "kvlib_error.h"

namespace kivo {

// Runs an operation's body; an allocation failure inside it becomes 0x0200
// and the failure value, so no exception leaves the C interface.
template <typename R = int, typename F>
R NoThrow(F&& body, R failure = -1)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return failure;
    }
}

}  // namespace kivo
