#include <cstdio>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

namespace {

int ByGid(unsigned gid, char* szName, int cbName, char* szPasswd, int cbPasswd, PKVLIBSZLIST* ppMembers)
{
    struct group gr {};
    std::string buf;
    if (kivo::group::NssGroup(nullptr, gid, &gr, buf) != 1)
        return -1;
    if (szName && cbName > 0)
        std::snprintf(szName, static_cast<size_t>(cbName), "%s", gr.gr_name);
    if (szPasswd && cbPasswd > 0)
        std::snprintf(szPasswd, static_cast<size_t>(cbPasswd), "%s", gr.gr_passwd ? gr.gr_passwd : "");
    for (char** m = gr.gr_mem; ppMembers && m && *m; ++m)
        if (KVLIBCSzListPush(ppMembers, *m) < 0)
            return -1;
    return 1;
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
