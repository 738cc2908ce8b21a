// The syslog prefixes every module writes, in one place. The texts that follow
// a prefix are the device's own and stay as they are; only the prefix is
// spelt here. C++ only; not part of the C interface.
//
//   KIVO_LOG(LOG_ERR, "open %s failed", szPath)    "file.cpp:12 open ... failed"
//   KIVO_LOG_FN(LOG_ERR, "parameter error")        "Function(12): parameter error"
//   KIVO_LOG_ERR_STATE(LOG_ERR, "read failed")     "file.cpp:12 read failed [0x0A00 other.cpp:40]"
#pragma once

#include <syslog.h>

#include "kvlib_error.h"

// "%s:%d " with the source file and line.
#define KIVO_LOG(prio, fmt, ...) \
    syslog((prio), "%s:%d " fmt, __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// "%s(%d): " with the function and line, the form of the flash code.
#define KIVO_LOG_FN(prio, fmt, ...) \
    syslog((prio), "%s(%d): " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// KIVO_LOG followed by the error state a failed library call left, as
// " [0x%04X %s:%d]".
#define KIVO_LOG_ERR_STATE(prio, fmt, ...)                                                    \
    syslog((prio), "%s:%d " fmt " [0x%04X %s:%d]", __FILE_NAME__, __LINE__ __VA_OPT__(, )   \
           __VA_ARGS__, KVLIBCErrGet(), KVLIBCErrGetFile() ? KVLIBCErrGetFile() : "", \
           KVLIBCErrGetLine())
