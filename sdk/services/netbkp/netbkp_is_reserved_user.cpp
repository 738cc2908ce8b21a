/*
 * Returns 1 for root, admin and rsync in any letter case, 0 for other names and null.
 */
#include <initializer_list>
#include <strings.h>

#include "kivo_netbkp.h"

extern "C" int KIVONetBkpIsReservedUser(const char *szName)
{
    if (!szName)
        return 0;
    for (const char *r : {"root", "admin", "rsync"})
        if (strcasecmp(szName, r) == 0)
            return 1;
    return 0;
}
