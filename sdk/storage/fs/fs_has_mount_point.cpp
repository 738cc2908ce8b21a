/*
 * Tells whether a path is a mount point or has one below it, by comparing it with each enumerated
 * mount path.
 */
#include <cstring>
#include <string_view>

#include "internal.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

extern "C" int KIVOFSHasMountPoint(const char *szPath)
{
    if (!szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKVLIBSZLIST pList = KVLIBCSzListAlloc(1024);
    if (!pList) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    if (KIVOFSPathEnum(nullptr, &pList) != 0) {
        KVLIBCSzListFree(pList);
        KVLIBC_ERR_SET(kivo::storage::kErrPathEnum);
        return -1;
    }
    std::string_view path(szPath);
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    int found = 0;
    for (int i = 0; pList && i < pList->nItem && !found; ++i) {
        const std::string_view mp(KVLIBCSzListGet(pList, i));
        // The character after the prefix must be a slash: "/volume1" matches "/volume1/data" but
        // not "/volume10".
        found = mp.substr(0, path.size()) == path && (mp.size() == path.size() || mp[path.size()] == '/');
    }
    KVLIBCSzListFree(pList);
    return found;
}
