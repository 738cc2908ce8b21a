/*
 * Applies bAdd for winbind to passwd, shadow and group in turn, stopping at the first failure.
 */
#include <initializer_list>
#include "kivo_domain.h"
#include "kivo_ldap.h"

extern "C" int KIVOWinINssSet(int bAdd)
{
    for (const char *szDb : {"passwd", "shadow", "group"})
        if (KIVOLDAPNssSet(szDb, "winbind", bAdd) != 0)
            return -1;
    return 0;
}
