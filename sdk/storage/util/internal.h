// Small helpers the storage modules share: bounded copies and first-line reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kivo_cxx/log.h"

// The earlier name of KIVO_LOG in storage; new code writes KIVO_LOG.
#define STORAGE_LOG KIVO_LOG

namespace kivo::storage {

// Copies src into dst of cb bytes, cut to fit, always terminated (cb > 0).
void CopyCut(char* dst, size_t cb, std::string_view src);

// First line of a file, at most maxLen characters, line break removed.
// false when the file cannot be opened or holds nothing.
bool ReadFirstLine(const char* path, size_t maxLen, std::string& out, int* pErrno = nullptr);

// The part of a path after its last '/'.
std::string_view BaseName(std::string_view path);

// True when s begins with prefix.
inline bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// A device or disk name safe to stand in a shell command line: letters,
// digits and "/._-" only, not empty.
bool IsPlainDeviceName(std::string_view name);

// A folder only root (or this user) may change: made with exactly `mode`
// when missing; an existing one must be a real folder of root's (or this
// user's) that nobody else can write, unless it is sticky. Whoever can write
// it could swap the files kept there.
bool OwnDir(const char* szDir, unsigned mode);

}  // namespace kivo::storage
