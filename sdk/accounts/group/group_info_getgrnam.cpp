/*
 * Gives C callers the system group lookup by name: 1 when found, otherwise -1.
 */
#include "internal.h"

extern "C" int KIVOGroupInfoGetgrnam(const char* szName, int* pGid, char* szPasswd, int cbPasswd,
                                     PKVLIBSZLIST* ppMembers)
{
    return kivo::group::NssGroupInfoByName(szName, pGid, szPasswd, cbPasswd, ppMembers);
}
