#include "internal.h"

// The second entry point of older callers.
extern "C" int KIVOGroupInfoGetgrgid2(unsigned int gid, char* szName, int cbName, char* szPasswd, int cbPasswd,
                                      PKVLIBSZLIST* ppMembers)
{
    return kivo::group::NssGroupInfoByGid(gid, szName, cbName, szPasswd, cbPasswd, ppMembers);
}
