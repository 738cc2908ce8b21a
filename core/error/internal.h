#pragma once
#include "kvlib_error.h"

namespace kivo::core::error {
// The one error state of the process; the program is single-threaded.
KVLIBERRINFO& State();
}
