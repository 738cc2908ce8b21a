// What the indexer operations share: absolute paths, the path filter of the
// queue, and the shares' recycle bins.
#pragma once

#include <string>

#include "kivo_index.h"

namespace kivo::index {

// The absolute form of a path: below the working directory when relative
// (a leading "./" dropped), resolved when it can be. Empty on failure.
std::string AbsPath(const char* szPath);
// "/volume<N>/" and something after it, and none of the side and index files.
bool FindexPathAllowed(const std::string& path);
// The part of a path below its share's folder lies in the share's bin.
bool InShareRecycle(const std::string& path, const std::string& sharePath);
// A support switch of the defaults file, read into *cache once per process.
int ReadSupport(int *cache, const char *key);

}  // namespace kivo::index
