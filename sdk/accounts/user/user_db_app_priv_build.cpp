#include <string>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_listdb.h"
#include "kvlib_string.h"

namespace {

bool AppPrivLine(void *pv, std::string &line, int)
{
    auto pDb = static_cast<PKVLIBBDB>(pv);
    if (line.empty() || line[0] == '#')
        return true;
    PKVLIBSZLIST pFields = KVLIBCSzListAlloc(512);
    PKVLIBSZLIST pIds = KVLIBCSzListAlloc(512);
    bool bStore = pFields && pIds && KVLIBCStrSep(line.c_str(), ":", &pFields) > 0;
    for (int i = 1; bStore && i < pFields->nItem; ++i) {
        const char *f = KVLIBCSzListGet(pFields, i);
        if (!*f)
            continue;  // the lone ':' of an empty list
        std::vector<char> id(std::string_view(f).size() + 1);
        // A field that decodes to nothing (a stray ';') is no id either: the
        // dump would write it as nothing, and the next build would not find it.
        if (KVLIBCStrDecodeColon(f, id.data(), static_cast<int>(id.size())) < 0 ||
            (id[0] && KVLIBCSzListPush(&pIds, id.data()) < 0))
            bStore = false;
    }
    if (bStore && *KVLIBCSzListGet(pFields, 0)) {
        KVLIBCSzListSort(pIds, KVLIBSZLIST_SORT_STR);
        KVLIBCListDBSet1(pDb, KVLIBCSzListGet(pFields, 0), pIds, 0);
    }
    KVLIBCSzListFree(pFields);
    KVLIBCSzListFree(pIds);
    return true;
}

}  // namespace

int UserDBAppPrivBuild(PKVLIBBDB pAppPriv)
{
    if (!pAppPriv) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    bool bMissing = false;
    if (kivo::user::ForEachLine(SZF_APPPRIVILEGE, AppPrivLine, pAppPriv, &bMissing) || bMissing)
        return 0;
    return -1;
}
