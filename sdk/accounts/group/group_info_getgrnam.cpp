#include "internal.h"
#include "kvlib_error.h"

namespace {

int ByName(const char* szName, int* pGid, char* szPasswd, int cbPasswd, PKVLIBSZLIST* ppMembers)
{
    if (!szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return kivo::group::NssGroupInfo(szName, 0, nullptr, 0, pGid, szPasswd, cbPasswd, ppMembers);
}

}  // namespace

extern "C" int KIVOGroupInfoGetgrnam(const char* szName, int* pGid, char* szPasswd, int cbPasswd,
                                     PKVLIBSZLIST* ppMembers)
{
    return ByName(szName, pGid, szPasswd, cbPasswd, ppMembers);
}

// The second entry point of older callers.
extern "C" int KIVOGroupInfoGetgrnam2(const char* szName, int* pGid, char* szPasswd, int cbPasswd,
                                      PKVLIBSZLIST* ppMembers)
{
    return ByName(szName, pGid, szPasswd, cbPasswd, ppMembers);
}
