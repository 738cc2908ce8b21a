// The user lists of every share (deny, read-write, read-only) rewritten by
// one rule, for the renames of users and groups. C++ only; not part of the
// C interface.
#pragma once

#include <functional>
#include <string>

#include "kivo_share.h"

namespace kivo::share {

// One list: 1 changed (the new list in out), 0 unchanged, -1 error (state set).
using ListRule = std::function<int(const char* szList, std::string& out)>;

// Walks the open share cache, then stores the shares whose lists changed
// (a share stored during the walk could move records under the cursor) and,
// when the cache held a share, writes smb.conf again. 0, or -1 at the first
// failure, logged with the texts of the share set.
int RewriteShareLists(PKIVOSHAREDB pShares, const ListRule& rule);

}  // namespace kivo::share
