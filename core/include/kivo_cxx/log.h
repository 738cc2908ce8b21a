// The syslog prefixes every module writes, in one place. The texts that follow
// a prefix are the device's own and stay as they are; only the prefix is
// spelt here. C++ only; not part of the C interface.
//
//   KIVO_LOG(LOG_ERR, "open %s failed", szPath)    "file.cpp:12 open ... failed"
//   KIVO_LOG_FN(LOG_ERR, "parameter error")        "Function(12): parameter error"
//   KIVO_LOG_FILE_FN(LOG_INFO, "Try to ...")       "file.cpp:12(Function) Try to ..."
//   KIVO_LOG_FILE_AND_FN(LOG_ERR, "bad")           "file.cpp Function(12): bad"
//   KIVO_LOG_FUNC(LOG_ERR, "skip [%s]", szName)    "Function: skip [...]"
//   KIVO_LOG_ERR_STATE(LOG_ERR, "read failed")     "file.cpp:12 read failed [0x0A00 other.cpp:40]"
//
// The _AT forms take the place from a helper's caller, so that the line
// points at the call that failed rather than into the helper.
#pragma once

#include <cstdarg>
#include <syslog.h>

#include "kvlib_error.h"

// Any prefix of two or three values, for the few forms the names below do
// not spell:
//   KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", "SmartDataRead", __LINE__, "Bad parameter")
#define KIVO_LOG_FORM(prio, form, a, b, fmt, ...) \
    ::kivo::Syslog((prio), form fmt, (a), (b)__VA_OPT__(, ) __VA_ARGS__)
#define KIVO_LOG_FORM3(prio, form, a, b, c, fmt, ...) \
    ::kivo::Syslog((prio), form fmt, (a), (b), (c)__VA_OPT__(, ) __VA_ARGS__)

// The device's bare line, for the texts that carry no prefix at all.
#define KIVO_LOG_BARE(prio, fmt, ...) ::kivo::Syslog((prio), fmt __VA_OPT__(, ) __VA_ARGS__)

// "%s:%d " with the source file and line.
#define KIVO_LOG(prio, fmt, ...) \
    KIVO_LOG_FORM(prio, "%s:%d ", __FILE_NAME__, __LINE__, fmt __VA_OPT__(, ) __VA_ARGS__)
#define KIVO_LOG_AT(prio, file, line, fmt, ...) \
    KIVO_LOG_FORM(prio, "%s:%d ", file, line, fmt __VA_OPT__(, ) __VA_ARGS__)

// "%s(%d): " with the function and line, the form of the flash code.
#define KIVO_LOG_FN(prio, fmt, ...) \
    KIVO_LOG_FORM(prio, "%s(%d): ", __func__, __LINE__, fmt __VA_OPT__(, ) __VA_ARGS__)
#define KIVO_LOG_FN_AT(prio, func, line, fmt, ...) \
    KIVO_LOG_FORM(prio, "%s(%d): ", func, line, fmt __VA_OPT__(, ) __VA_ARGS__)

// "%s:%d(%s) " with file, line and function, the form of the flash writes.
#define KIVO_LOG_FILE_FN(prio, fmt, ...) \
    KIVO_LOG_FILE_FN_AT(prio, __FILE_NAME__, __LINE__, __func__, fmt __VA_OPT__(, ) __VA_ARGS__)
#define KIVO_LOG_FILE_FN_AT(prio, file, line, func, fmt, ...) \
    KIVO_LOG_FORM3(prio, "%s:%d(%s) ", file, line, func, fmt __VA_OPT__(, ) __VA_ARGS__)

// "%s %s(%d): " with file, function and line.
#define KIVO_LOG_FILE_AND_FN(prio, fmt, ...) \
    KIVO_LOG_FILE_AND_FN_AT(prio, __FILE_NAME__, __func__, __LINE__, fmt __VA_OPT__(, ) __VA_ARGS__)
#define KIVO_LOG_FILE_AND_FN_AT(prio, file, func, line, fmt, ...) \
    KIVO_LOG_FORM3(prio, "%s %s(%d): ", file, func, line, fmt __VA_OPT__(, ) __VA_ARGS__)

// "%s: " with the function alone.
#define KIVO_LOG_FUNC(prio, fmt, ...) \
    ::kivo::Syslog((prio), "%s: " fmt, __func__ __VA_OPT__(, ) __VA_ARGS__)

// The error state a failed library call left, as the device writes it inside
// a line: "[0x%04X %s:%d]" with KIVO_ERR_STATE_ARGS.
#define KIVO_ERR_STATE_FMT "[0x%04X %s:%d]"
#define KIVO_ERR_STATE_ARGS \
    KVLIBCErrGet(), (KVLIBCErrGetFile() ? KVLIBCErrGetFile() : ""), KVLIBCErrGetLine()

// KIVO_LOG followed by " [0x%04X %s:%d]", the error state.
#define KIVO_LOG_ERR_STATE(prio, fmt, ...) \
    KIVO_LOG(prio, fmt " " KIVO_ERR_STATE_FMT, __VA_ARGS__ __VA_OPT__(, ) KIVO_ERR_STATE_ARGS)

namespace kivo {

// syslog(3) and vsyslog(3), asking once per process whether the daemon
// listens on /dev/log: where it does not, each line is dropped at once
// instead of trying a socket of its own. Every line above goes through them.
void Syslog(int prio, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void VSyslog(int prio, const char* fmt, va_list ap) __attribute__((format(printf, 2, 0)));

// Where a helper that logs for its caller was called from: KIVO_LOG_SITE.
struct LogSite {
    const char* file;
    const char* func;
    int line;
};

}  // namespace kivo

#define KIVO_LOG_SITE (::kivo::LogSite{__FILE_NAME__, __func__, __LINE__})
