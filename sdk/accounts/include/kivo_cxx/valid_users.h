// The valid-user filter of share lists with what it asks of the system
// taken once, for callers that filter many lists against the same open
// caches (a share cache rebuild filters three lists of every share).
// C++ only; not part of the C interface.
#pragma once

#include <cstddef>

#include "kivo_group.h"
#include "kivo_user.h"

namespace kivo::user {

struct ValidUserFacts {
    bool domain = false;             // a domain member
    bool runSamba = false;           // the SMB server is enabled
    bool groupDomainStale = false;   // the group cache's domain data are due for a refresh
    bool userDomainStale = false;    // the user cache's
};

// The facts for these open caches (pGroupDb may be NULL).
ValidUserFacts ValidUserFactsGet(PKIVOGROUPDB pGroupDb, PKIVOUSERDB pUserDb);

// KIVOUserGetValidUserList2 with facts asked before.
int ValidUserList(char* szList, char** ppOut, size_t* pcb, PKIVOGROUPDB pGroupDb, PKIVOUSERDB pUserDb,
                  const ValidUserFacts& facts);

}  // namespace kivo::user
