#include <vector>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOUserGetValidUserList2(char *szList, char **ppOut, size_t *pcb, struct _tag_KIVOGROUPDB *pGroupDb,
                                         PKIVOUSERDB pUserDb)
{
    if (!szList || !ppOut || !pcb || !pUserDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> items(KVLIBCSzListAlloc(512));
    if (!items || KVLIBCStrSep(szList, ",", items.addr()) < 0)
        return -1;
    std::vector<const char *> names;
    for (int i = 0; i < items.get()->nItem; ++i)
        names.push_back(KVLIBCSzListGet(items.get(), i));
    return USERIValidUserListGet(names, pGroupDb, pUserDb, ppOut, pcb);
}
