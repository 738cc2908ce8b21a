/*
 * Asks whether a user is an administrator, allowing cached answers for non-local users.
 */
#include "internal.h"

extern "C" int KIVOGroupIsAdminGroupMember(const char* szUser)
{
    return KIVOGroupIsAdminGroupMemberEx(szUser, 0);
}
