#include "internal.h"

// The second entry point of older callers.
extern "C" int KIVOGroupInfoGetgrnam2(const char* szName, int* pGid, char* szPasswd, int cbPasswd,
                                      PKVLIBSZLIST* ppMembers)
{
    return kivo::group::NssGroupInfoByName(szName, pGid, szPasswd, cbPasswd, ppMembers);
}
