// What the user set's files share.
#pragma once

#include <string>

#include "kivo_user_set.h"

namespace kivo::userset {

// An item whose old name is given and differs from the new one byte for
// byte (a change of case counts).
bool Renamed(const char* szOldName, const PKIVOUSER pUser);

// Runs "/bin/mv" [-f] old new without a shell, unless the destination exists
// (mv would put the old folder inside it) and is not the same folder seen
// in another case. The exit status, or -1 (0x3A00) when refused.
int MoveFolder(const std::string& from, const std::string& to, bool bForce);

// The upper-cased name as a cache key; "" when it cannot be made.
std::string UpperName(const char* szName);

}  // namespace kivo::userset
