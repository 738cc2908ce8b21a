/*
 * Classifies a name by its separators; the backslash is tested first, so "DOM\bob@x" is a domain
 * name, and null counts as local.
 */
#include <cstring>

#include "kivo_user.h"

extern "C" int KIVOUserNameKind(const char *szName)
{
    if (szName && std::strchr(szName, '\\'))
        return KIVO_USER_DOMAIN;
    if (szName && std::strchr(szName, '@'))
        return KIVO_USER_LDAP;
    return KIVO_USER_LOCAL;
}
