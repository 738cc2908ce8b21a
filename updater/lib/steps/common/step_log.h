// Log lines of the steps: "updater_lib:<line> ..." at the given priority.
// C++ only.
#pragma once

#include "kivo_cxx/log.h"
#include "steps/common/step_common.h"

#define UPDT_STEP_LOG(prio, fmt, ...) \
    KIVO_LOG_AT(prio, SZ_UPDT_STEP_SOURCE, __LINE__, fmt __VA_OPT__(, ) __VA_ARGS__)
