#include "internal.h"
#include "kvlib_error.h"

namespace {

int ByGid(unsigned gid, char* szName, int cbName, char* szPasswd, int cbPasswd, PKVLIBSZLIST* ppMembers)
{
    return kivo::group::NssGroupInfo(nullptr, gid, szName, cbName, nullptr, szPasswd, cbPasswd, ppMembers);
}

}  // namespace

extern "C" int KIVOGroupInfoGetgrgid(unsigned int gid, char* szName, int cbName, char* szPasswd, int cbPasswd,
                                     PKVLIBSZLIST* ppMembers)
{
    return ByGid(gid, szName, cbName, szPasswd, cbPasswd, ppMembers);
}

// The second entry point of older callers.
extern "C" int KIVOGroupInfoGetgrgid2(unsigned int gid, char* szName, int cbName, char* szPasswd, int cbPasswd,
                                      PKVLIBSZLIST* ppMembers)
{
    return ByGid(gid, szName, cbName, szPasswd, cbPasswd, ppMembers);
}
