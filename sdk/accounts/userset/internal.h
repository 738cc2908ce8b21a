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

// UserSetNew for a batch: once a new user found every uid taken (*pbUidsFull
// set), the next ones that ask for a uid fail the same way at once instead
// of walking the whole range again.
int NewUser(PKIVOUSERDB pDb, PKIVOUSER pUser, bool* pbUidsFull);

}  // namespace kivo::userset
