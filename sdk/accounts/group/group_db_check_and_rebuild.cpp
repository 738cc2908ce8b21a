/*
 * Hands the open group cache to the shared check. That check gets the path and open handle of each
 * cache file, the two text files with the caches they belong to, and the functions that rebuild
 * and reopen the set.
 */
#include <string>
#include <vector>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupDBCheckAndRebuild(PKIVOGROUPDB* ppDb)
{
    using namespace kivo::group;
    if (!ppDb || !*ppDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::vector<kivo::accounts::CacheFileRef> files;
    for (const CacheFile& f : kFiles)
        files.push_back({std::string(SZ_GROUPDB_BASE) + f.suffix, (*ppDb)->*f.slot});
    return kivo::accounts::CacheCheckAndRebuild(
        files, {{SZF_GROUP, false, (*ppDb)->pGRPName}, {SZF_GROUP_DESC, true, (*ppDb)->pGRPDesc}},
        {"KIVOGroupDBRebuild", KIVOGroupDBRebuild, "KIVOGroupDBOpenFile()",
         [ppDb] { return KIVOGroupDBOpenFile(ppDb, SZ_GROUPDB_BASE); }});
}
