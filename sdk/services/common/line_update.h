// Helpers the services modules share. C++ only; not part of the C interface.
#pragma once

namespace kivo::services {

// Replaces the first non-comment line of szFile containing szKey by szLine,
// appends szLine when no line contains it, or deletes that line when szLine
// is NULL (no match is no error). A matching line of 128 characters or more
// is a lookup error. Failures are logged as "Failed to get/add/set/remove
// line in <szWhat>" under szCaller's name. 0 / -1.
int UpdateFirstLine(const char *szFile, const char *szKey, const char *szLine, const char *szWhat,
                    const char *szCaller);

}  // namespace kivo::services
