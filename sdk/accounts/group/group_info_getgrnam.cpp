#include <cstdio>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

namespace {

int ByName(const char* szName, int* pGid, char* szPasswd, int cbPasswd, PKVLIBSZLIST* ppMembers)
{
    if (!szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct group gr {};
    std::string buf;
    if (kivo::group::NssGroup(szName, 0, &gr, buf) != 1)
        return -1;
    if (pGid)
        *pGid = static_cast<int>(gr.gr_gid);
    if (szPasswd && cbPasswd > 0)
        std::snprintf(szPasswd, static_cast<size_t>(cbPasswd), "%s", gr.gr_passwd ? gr.gr_passwd : "");
    for (char** m = gr.gr_mem; ppMembers && m && *m; ++m)
        if (KVLIBCSzListPush(ppMembers, *m) < 0)
            return -1;
    return 1;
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
