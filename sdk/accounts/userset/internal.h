// What the user set's files share.
#pragma once

#include <string>

#include "kivo_user_set.h"

namespace kivo::userset {

// An item whose old name is given and differs from the new one byte for
// byte (a change of case counts).
bool Renamed(const char* szOldName, const PKIVOUSER pUser);

// The upper-cased name as a cache key; "" when it cannot be made.
std::string UpperName(const char* szName);

}  // namespace kivo::userset
