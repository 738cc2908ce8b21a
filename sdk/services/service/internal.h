#pragma once

#include "kivo_service.h"

namespace kivo::service {

// Walks the daemon rows in their fixed order for the (expanded) request and
// action; the result word.
int RunRows(KIVOSERVICEMASK request, int action);

}  // namespace kivo::service
