// A tag the temporary files of rewrites carry while it is set
// ("<path><tag>.XXXXXX" instead of "<path>.XXXXXX"), so that the one who set
// it can tell its own temporary files, and those of its kind, from the rest.
// C++ only; not part of the C interface.
#pragma once

#include <string>

namespace kivo {

// "" ends it. Not thread-safe: the programs are single-threaded.
void SetRewriteTempTag(std::string tag);

}  // namespace kivo
