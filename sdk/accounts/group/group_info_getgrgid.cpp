/*
 * Gives C callers the system group lookup by gid: 1 when found, otherwise -1.
 */
#include "internal.h"

extern "C" int KIVOGroupInfoGetgrgid(unsigned int gid, char* szName, int cbName, char* szPasswd, int cbPasswd,
                                     PKVLIBSZLIST* ppMembers)
{
    return kivo::group::NssGroupInfoByGid(gid, szName, cbName, szPasswd, cbPasswd, ppMembers);
}
