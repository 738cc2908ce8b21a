// The process-wide lock table shared by the lock operations.
#pragma once

#include "kvlib_lock.h"

namespace kivo::core::lock {

// The 28 entries in taking order, then one whose bit is 0. The program is
// single-threaded: the table has no lock of its own.
KVLIBFILELOCK* Table();

// Every lock bit of the table.
constexpr unsigned kAllBits = ~KVLIB_LOCK_MODE_MASK;

}  // namespace kivo::core::lock
